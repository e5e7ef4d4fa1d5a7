// What the two seams (net_posix.cpp, net_win32.cpp) share: an address's numeric name, which
// getnameinfo gives alike on both systems. net_names.cpp also holds net.h's local_name and
// address_of, the same calls on both.
#ifndef VELNOR_VIRTUAL_PRINTER_NET_NAMES_H_
#define VELNOR_VIRTUAL_PRINTER_NET_NAMES_H_

#include <cstddef>
#include <string>

struct sockaddr;

namespace velnor::virtual_printer::net {

// The numeric host and port of an address of size bytes; false when it has none.
bool numeric_name(const sockaddr* address, std::size_t size, std::string* host, int* port);
// "host:port", or "unknown".
std::string name_of(const sockaddr* address, std::size_t size);

}  // namespace velnor::virtual_printer::net

#endif  // VELNOR_VIRTUAL_PRINTER_NET_NAMES_H_
