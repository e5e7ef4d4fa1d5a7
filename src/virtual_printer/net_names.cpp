#include "net_names.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <cstdlib>

#include "listen_address.h"

namespace velnor::virtual_printer::net {

bool numeric_name(const sockaddr* address, std::size_t size, std::string* host, int* port) {
  char text[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(address, static_cast<socklen_t>(size), text, sizeof text, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return false;
  }
  *host = text;
  *port = std::atoi(service);
  return true;
}

std::string name_of(const sockaddr* address, std::size_t size) {
  std::string host;
  int port = 0;
  return numeric_name(address, size, &host, &port) ? format_host_port(host, port) : "unknown";
}

}  // namespace velnor::virtual_printer::net
