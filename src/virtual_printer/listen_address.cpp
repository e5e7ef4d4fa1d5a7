/*
 * Splits a listen address into host and port, puts the two together again, and tells whether a
 * host is loopback. Parsing finds the host by its bracket or by the last colon and leaves the rest
 * to one strict port check. Nothing here looks a name up or keeps state, so a misspelt host still
 * parses.
 */
#include "listen_address.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <cctype>

namespace velnor::virtual_printer {
namespace {

// Takes digits only, so a sign or a space is refused. The five-digit limit keeps the value at
// 99999 or less before the range check; "00080" gives 80, while "065535" is refused for its
// length.
std::optional<int> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port > 65535) return std::nullopt;
  return port;
}

}  // namespace

std::optional<ListenAddress> parse_listen_address(std::string_view text,
                                                  std::string_view default_host) {
  ListenAddress address;
  std::string_view port_text = text;
  if (!text.empty() && text.front() == '[') {
    // "[::1]:9100" closes at 4: the host is the 3 characters from 1, the port starts at 6.
    // "[]:9100" and "[::1]" are refused.
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close == 1 || close + 1 >= text.size() ||
        text[close + 1] != ':') {
      return std::nullopt;
    }
    address.host = std::string(text.substr(1, close - 1));
    port_text = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    address.host = std::string(text.substr(0, colon));
    // An unbracketed IPv6 address would be ambiguous.
    if (address.host.empty() || address.host.find(':') != std::string::npos) return std::nullopt;
    port_text = text.substr(colon + 1);
  } else {
    address.host = std::string(default_host);
  }
  const std::optional<int> port = parse_port(port_text);
  if (!port) return std::nullopt;
  address.port = *port;
  return address;
}

std::string format_host_port(std::string_view host, int port) {
  std::string text =
      host.find(':') != std::string_view::npos ? "[" + std::string(host) + "]" : std::string(host);
  return text + ":" + std::to_string(port);
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost") return true;
  const std::string name(host);
  in_addr v4;
  if (::inet_pton(AF_INET, name.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6;
  if (::inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) return v6.s6_addr[12] == 127;
  }
  return false;
}

}  // namespace velnor::virtual_printer
