// Name lookup for network printers within a bound: getaddrinfo has none of its own, and a
// resolver that does not answer must not hold the host longer than the printer's time-out.
#ifndef VELNOR_PLATFORM_POSIX_SOCKET_LOOKUP_H_
#define VELNOR_PLATFORM_POSIX_SOCKET_LOOKUP_H_

#include <netdb.h>

#include <string>

#include "platform/posix/timed_io.h"

namespace velnor::platform::posix {

// getaddrinfo's signature; tests pass a resolver that takes its time.
using Resolver = int (*)(const char* host, const char* service, const addrinfo* hints,
                         addrinfo** result);

// What lookup_until sets *error to when the lookup did not answer in time; no getaddrinfo code.
constexpr int kLookupTimedOut = 1;

// The stream addresses of host and port (digits), found by deadline at the latest. A numeric
// address is converted at once; a name is looked up on a thread of its own, which is abandoned
// when the deadline passes first and then frees what it finds. Null when the lookup failed
// (*error is then getaddrinfo's code, EAI_MEMORY when no thread could be started) or did not
// answer in time (*error is kLookupTimedOut). The result is freed with freeaddrinfo. Throws
// nothing.
addrinfo* lookup_until(const std::string& host, const std::string& port, Deadline deadline,
                       int* error, Resolver resolver = ::getaddrinfo) noexcept;

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_SOCKET_LOOKUP_H_
