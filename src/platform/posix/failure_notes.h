// The Linux backends' reasons for a failure, noted for the failure line in one call each.
#ifndef VELNOR_PLATFORM_POSIX_FAILURE_NOTES_H_
#define VELNOR_PLATFORM_POSIX_FAILURE_NOTES_H_

#include <netdb.h>

#include <cstddef>

namespace velnor::platform::posix {

// "what subject: errno text", with the errno of the moment.
void note_errno(const char* what, const char* subject);

// A write that took taken of count bytes, with the errno of the moment when it names an error.
void note_short_write(const char* what, std::size_t taken, std::size_t count);

// Why a connection to candidate was not made, from errno (a connection still in progress ran
// out of time), with the address in numbers.
void note_connect_failure(const addrinfo& candidate);

// "what subject: " and the CUPS library's last error message.
void note_cups_failure(const char* what, const char* subject);

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_FAILURE_NOTES_H_
