// Why the last platform call failed, in words: the backends note it where the operating system
// or libcups tells them (errno text and the address, cupsLastErrorString(), GetLastError() text,
// a short count), and the port layer takes it when it reports the failure. One cell for the
// process, as the library serves one thread at a time.
#ifndef VELNOR_PLATFORM_FAILURE_REASON_H_
#define VELNOR_PLATFORM_FAILURE_REASON_H_

namespace velnor::platform {

// Replaces the noted reason (printf-style; cut to the cell's size).
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void note_failure_reason(const char* format, ...);

// The reason noted since the last clear, or the empty text.
const char* failure_reason();

// Forgets the noted reason, so that a reason of an earlier call is never told for a later one.
void clear_failure_reason();

}  // namespace velnor::platform

#endif  // VELNOR_PLATFORM_FAILURE_REASON_H_
