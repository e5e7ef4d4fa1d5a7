/*
 * Swaps one global platform pointer; each scope restores the value it found, so scopes must end in
 * reverse order.
 */
#include "platform/platform.h"

namespace velnor::platform {
namespace {
Platform* g_installed = nullptr;
}  // namespace

Platform& platform() { return g_installed != nullptr ? *g_installed : default_platform(); }

ScopedPlatform::ScopedPlatform(Platform& platform) : previous_(g_installed) {
  g_installed = &platform;
}

ScopedPlatform::~ScopedPlatform() { g_installed = previous_; }

}  // namespace velnor::platform
