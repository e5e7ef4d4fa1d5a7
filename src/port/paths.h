// Paths of the library's own files: the spool file and the temporary PCX file live in the
// spool directory, which is VELNOR_SPOOL_DIR when the host sets it and the current directory
// otherwise.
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

// Fills directory (kPathSize bytes) with zero bytes, then with the spool directory. False, with
// directory left empty, when the platform gives no current directory or the directory leaves
// no room in a kPathSize-byte path for the separator and file_name.
bool spool_directory(char* directory, const char* file_name);

// Fills path (kPathSize bytes) with zero bytes, then with the spool directory, the separator
// and file_name; the directory alone goes to directory (kPathSize bytes). False, with both left
// empty, when spool_directory() is.
bool path_in_spool_directory(char* path, char* directory, const char* file_name);

// The directory part of path (kPathSize bytes at most), without its last separator, into
// directory (kPathSize bytes); empty for an empty path.
void directory_of(const char* path, char* directory);

}  // namespace velnor::port

#endif  // VELNOR_PORT_PATHS_H_
