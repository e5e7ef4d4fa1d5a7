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
#include "net.h"

namespace velnor::virtual_printer::net {
namespace {

#ifdef _WIN32
using Handle = SOCKET;
using Length = int;
#else
using Handle = int;
using Length = socklen_t;
#endif

}  // namespace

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

bool address_of(Socket socket, bool peer, std::string* host, int* port) {
  sockaddr_storage address = {};
  Length size = sizeof address;
  sockaddr* raw = reinterpret_cast<sockaddr*>(&address);
  const Handle handle = static_cast<Handle>(socket);
  const int got = peer ? ::getpeername(handle, raw, &size) : ::getsockname(handle, raw, &size);
  return got == 0 && numeric_name(raw, static_cast<std::size_t>(size), host, port);
}

std::string local_name(Socket socket) {
  std::string host;
  int port = 0;
  return address_of(socket, false, &host, &port) ? format_host_port(host, port) : "unknown";
}

}  // namespace velnor::virtual_printer::net
