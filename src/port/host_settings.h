// What the host sets in the environment to fit the library to its setting: where the spool
// file goes, how long a label waits for another process's, whether boxes are shown, where
// failure lines go. Read at each use, so a host may change them between calls.
#ifndef VELNOR_PORT_HOST_SETTINGS_H_
#define VELNOR_PORT_HOST_SETTINGS_H_

#include <cstdint>

namespace velnor::port {

// VELNOR_SPOOL_DIR: the directory of the spool file and the temporary PCX file; null when it
// is unset or empty (the current directory then).
const char* spool_directory_setting();

// VELNOR_SPOOL_WAIT_MS: how long VLN_ClearBuffer waits for another process's label, in
// milliseconds; 10000 when unset or not a number of at most 7 digits.
std::uint32_t spool_wait_ms();
constexpr std::uint32_t kDefaultSpoolWaitMs = 10000;

// VELNOR_MESSAGE_BOXES=off (in any case): no box and no box line at all.
bool message_boxes_off();

// VELNOR_LOG: "stderr" or a file to append failure lines to; null when unset or empty.
const char* log_setting();

}  // namespace velnor::port

#endif  // VELNOR_PORT_HOST_SETTINGS_H_
