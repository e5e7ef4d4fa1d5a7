// Where a server listens: "[HOST:]PORT", with an IPv6 host in brackets ("[::1]:9100").
#ifndef VELNOR_VIRTUAL_PRINTER_LISTEN_ADDRESS_H_
#define VELNOR_VIRTUAL_PRINTER_LISTEN_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>

namespace velnor::virtual_printer {

struct ListenAddress {
  std::string host;  // a name or a numeric address, without brackets
  int port = 0;      // 0 asks the system for a free port
};

// Null when the text does not parse or the port is outside 0..65535. A bare port keeps
// default_host: a server binds the loopback interface unless told otherwise.
std::optional<ListenAddress> parse_listen_address(std::string_view text,
                                                  std::string_view default_host);

// "host:port", the host in brackets when it holds a colon.
std::string format_host_port(std::string_view host, int port);

// True for "localhost" and the loopback addresses (127.0.0.0/8, ::1).
bool is_loopback_host(std::string_view host);

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_LISTEN_ADDRESS_H_
