/*
 * Formats a failure's text into one static cell that readers get by pointer, so the next note or
 * clear changes what they see.
 */
#include "platform/failure_reason.h"

#include <cstdarg>
#include <cstdio>

namespace velnor::platform {
namespace {

char g_reason[512] = {};

}  // namespace

void note_failure_reason(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(g_reason, sizeof g_reason, format, args);
  va_end(args);
}

const char* failure_reason() { return g_reason; }

void clear_failure_reason() { g_reason[0] = '\0'; }

}  // namespace velnor::platform
