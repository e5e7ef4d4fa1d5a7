// Paths of the library's own files in the current directory.
#ifndef VELNOR_PORT_PATHS_H_
#define VELNOR_PORT_PATHS_H_

#include "port/port_state.h"

namespace velnor::port {

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Fills path (kPathSize bytes) with zero bytes, then with the current directory, the separator
// and file_name. False, with path left empty, when the platform gives no directory or the whole
// path would not fit in kPathSize bytes with its terminating zero.
bool path_in_current_directory(char* path, const char* file_name);

}  // namespace velnor::port

#endif  // VELNOR_PORT_PATHS_H_
