/*
 * Turns a host and port into stream addresses without letting a slow resolver hold the caller past
 * its deadline. A numeric host is converted on the calling thread; a name goes to a detached
 * thread that shares a Lookup with the caller. The mutex settles who owns the result: if the
 * caller has already set abandoned, the thread frees it, otherwise the caller takes it.
 */
#include "platform/posix/socket_lookup.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace velnor::platform::posix {
namespace {

addrinfo stream_hints(int flags) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | flags;
  return hints;
}

// What the caller and the lookup's thread share; whichever of them is last frees it.
struct Lookup {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool abandoned = false;
  int status = 0;
  addrinfo* found = nullptr;
};

}  // namespace

addrinfo* lookup_until(const std::string& host, const std::string& port, Deadline deadline,
                       int* error, Resolver resolver) noexcept {
  addrinfo* found = nullptr;
  const addrinfo numeric = stream_hints(AI_NUMERICHOST);
  if (::getaddrinfo(host.c_str(), port.c_str(), &numeric, &found) == 0) return found;
  *error = EAI_MEMORY;
  try {
    auto lookup = std::make_shared<Lookup>();
    // Captures copies, because the detached thread can outlive the caller's strings.
    std::thread([lookup, host, port, resolver] {
      const addrinfo hints = stream_hints(0);
      addrinfo* result = nullptr;
      const int status = resolver(host.c_str(), port.c_str(), &hints, &result);
      if (status != 0) result = nullptr;
      std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->status = status;
      if (lookup->abandoned) {
        if (result != nullptr) ::freeaddrinfo(result);
      } else {
        lookup->found = result;
      }
      lookup->done = true;
      lookup->answered.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // The predicate covers an answer that came before the wait began, as well as spurious
    // wake-ups.
    if (!lookup->answered.wait_until(lock, deadline, [&] { return lookup->done; })) {
      lookup->abandoned = true;
      *error = kLookupTimedOut;
      return nullptr;
    }
    *error = lookup->status;
    return std::exchange(lookup->found, nullptr);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace velnor::platform::posix
