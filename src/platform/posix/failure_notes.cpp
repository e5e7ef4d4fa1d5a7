/*
 * Turns errno, or the CUPS library's last error, into one line of text for note_failure_reason.
 * Call these right after the failing call, since a later library call may overwrite the error they
 * read.
 */
#include "platform/posix/failure_notes.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstring>

#include "platform/failure_reason.h"

namespace velnor::platform::posix {

void note_errno(const char* what, const char* subject) {
  note_failure_reason("%s %s: %s", what, subject != nullptr ? subject : "", std::strerror(errno));
}

void note_short_write(const char* what, std::size_t taken, std::size_t count) {
  // With errno 0 the text ends after "bytes", so no meaningless "Success" is appended.
  const int error = errno;
  note_failure_reason("%s took %zu of %zu bytes%s%s", what, taken, count, error != 0 ? ": " : "",
                      error != 0 ? std::strerror(error) : "");
}

void note_connect_failure(const addrinfo& candidate) {
  // Saved before getnameinfo, which may change errno.
  const int error = errno == EINPROGRESS ? ETIMEDOUT : errno;
  // Preset so that the message has a printable host and port even when the lookup fails.
  char host[NI_MAXHOST] = "?";
  char port[NI_MAXSERV] = "?";
  ::getnameinfo(candidate.ai_addr, candidate.ai_addrlen, host, sizeof host, port, sizeof port,
                NI_NUMERICHOST | NI_NUMERICSERV);
  note_failure_reason("connect %s port %s: %s", host, port, std::strerror(error));
}

void note_cups_failure(const char* what, const char* subject) {
  note_failure_reason("%s %s: %s", what, subject != nullptr ? subject : "", cupsLastErrorString());
}

}  // namespace velnor::platform::posix
