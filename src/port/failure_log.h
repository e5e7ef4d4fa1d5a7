// The failure line: with VELNOR_LOG set, every failing call writes one line naming the
// function, its result code and the reason the platform noted ("velnor: VLN_WritePrinter:
// VLN_E_START_DOC_REFUSED: connect 127.0.0.1:9: Connection refused"). Unset, nothing is written.
// Logging never changes a result.
#ifndef VELNOR_PORT_FAILURE_LOG_H_
#define VELNOR_PORT_FAILURE_LOG_H_

namespace velnor::port {

// Writes the line for code returned by function, then forgets the noted reason.
void log_failure(const char* function, int code);

// Logs code for the calling function when it is a failure (below 0) and returns it: for the
// codes that are returned without being stored.
int report(int code, const char* function = __builtin_FUNCTION());

}  // namespace velnor::port

#endif  // VELNOR_PORT_FAILURE_LOG_H_
