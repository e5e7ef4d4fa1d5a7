// The seam on Windows: Winsock sockets, WSAPoll, and the console's control events (Ctrl-C,
// Ctrl-Break, closing the console window, logging off, shutting down) as the stop request.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "net.h"
#include "net_names.h"

namespace velnor::virtual_printer::net {
namespace {

SOCKET handle_of(Socket socket) { return static_cast<SOCKET>(socket); }
// The failure value is translated by name, so callers need to test for kNoSocket only.
Socket socket_of(SOCKET handle) {
  return handle == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(handle);
}

// Winsock is started once for the process, at the first call that needs it, and stays up.
bool winsock_ready() {
  // A function's static is initialised once even when threads arrive together; the later ones wait
  // for the result. A failed start is remembered too and not tried again.
  static const bool ready = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

// System messages usually end in a full stop and a line break, which would break up the line they
// are put into: "Access is denied.\r\n" for code 5 becomes "Access is denied (5)". A code without
// a text gives "error" and the number.
std::string system_message(int code) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length) : "";
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes Windows allocate the text, which has to be freed here
  // once it is copied.
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return (message.empty() ? "error" : message) + " (" + std::to_string(code) + ")";
}

// A socket that child processes do not inherit, non-blocking.
SOCKET new_socket(int family, int type) {
  const SOCKET handle = ::WSASocketW(family, type, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
  if (handle == INVALID_SOCKET) return handle;
  ::SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
  // From here on connect, accept, recv and send on this handle return at once instead of waiting;
  // Waker relies on that for its connect and for drain.
  u_long on = 1;
  ::ioctlsocket(handle, FIONBIO, &on);
  return handle;
}

// The stop request: set by the console's control handler, waited for by wait_for_stop.
struct StopRequest {
  // Guards name, which the handler's thread writes and wait_for_stop reads.
  std::mutex mutex;
  // Null until prepare_process creates it; wait_for_stop does not wait while it is null.
  HANDLE event = nullptr;
  // Empty until the first stop event. It points only at string literals, so nothing has to free
  // it.
  const char* name = "";
};

StopRequest& stop_request() {
  // Never destroyed: the handler thread may still run while the process exits.
  static StopRequest* const request = new StopRequest;
  return *request;
}

// Windows calls this on a thread of its own, so it only records the reason and sets the event that
// wait_for_stop sleeps on. Returning TRUE marks the event as handled, which keeps the default
// handler from ending the process at Ctrl-C.
BOOL WINAPI on_console_event(DWORD event) {
  StopRequest& request = stop_request();
  const char* name = event == CTRL_C_EVENT       ? "Ctrl-C"
                     : event == CTRL_BREAK_EVENT ? "Ctrl-Break"
                     : event == CTRL_CLOSE_EVENT ? "console closed"
                                                 : "logoff or shutdown";
  {
    std::lock_guard<std::mutex> lock(request.mutex);
    // The first event names the stop: Ctrl-C followed by closing the console is still "Ctrl-C".
    // The name is stored before SetEvent, so the woken thread finds it.
    if (request.name[0] == '\0') request.name = name;
  }
  ::SetEvent(request.event);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // For the other events the process ends once this returns: it waits instead, so that the
  // main thread stops the printer and returns from main, which ends the process (Windows
  // allows it about five seconds before it ends the process itself).
  ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

// Tries the addresses the host resolves to in the resolver's order and keeps the first that both
// binds and listens. An address that fails is closed and passed over; an error is reported only
// when none is left, with the code of the last failure.
Socket listen_tcp(const ListenAddress& address, int backlog, std::string* error) {
  if (!winsock_ready()) {
    *error = "cannot start Winsock";
    return kNoSocket;
  }
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(address.port);
  // A null node with AI_PASSIVE means the wildcard address. Port "0" leaves the choice to the
  // system, and local_name then tells which port it took.
  const int lookup = ::getaddrinfo(address.host.empty() ? nullptr : address.host.c_str(),
                                   port.c_str(), &hints, &found);
  if (lookup != 0) {
    *error = "cannot resolve " + address.host + ": " + system_message(lookup);
    return kNoSocket;
  }
  int failure = 0;
  SOCKET listener = INVALID_SOCKET;
  for (addrinfo* candidate = found; candidate != nullptr; candidate = candidate->ai_next) {
    const SOCKET handle = new_socket(candidate->ai_family, candidate->ai_socktype);
    if (handle == INVALID_SOCKET) {
      failure = ::WSAGetLastError();
      continue;
    }
    // No other program may bind the same port beside this one (Windows lets SO_REUSEADDR take
    // a port that is in use).
    const BOOL on = TRUE;
    ::setsockopt(handle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                 sizeof on);
    if (::bind(handle, candidate->ai_addr, static_cast<int>(candidate->ai_addrlen)) == 0 &&
        ::listen(handle, backlog) == 0) {
      listener = handle;
      break;
    }
    // Read before closesocket, which can replace the thread's last error.
    failure = ::WSAGetLastError();
    ::closesocket(handle);
  }
  ::freeaddrinfo(found);
  if (listener == INVALID_SOCKET) {
    *error = "cannot listen on " + format_host_port(address.host, address.port) + ": " +
             system_message(failure);
    return kNoSocket;
  }
  return socket_of(listener);
}

Socket accept_connection(Socket listener, std::string* peer) {
  for (;;) {
    sockaddr_storage address = {};
    int size = sizeof address;
    const SOCKET handle =
        ::accept(handle_of(listener), reinterpret_cast<sockaddr*>(&address), &size);
    if (handle != INVALID_SOCKET) {
      ::SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
      // accept takes no flags for this, so inheritance and blocking mode are set once the handle
      // exists.
      u_long on = 1;
      ::ioctlsocket(handle, FIONBIO, &on);
      *peer = name_of(reinterpret_cast<const sockaddr*>(&address), size);
      return socket_of(handle);
    }
    const int failure = ::WSAGetLastError();
    // WSAECONNRESET here means that a peer left before its connection was accepted; the next in
    // line may be fine, so the loop goes on. Any other failure ends it, including WSAEWOULDBLOCK
    // when nobody waits.
    if (failure != WSAEINTR && failure != WSAECONNRESET) return kNoSocket;
  }
}

Received receive(Socket socket, char* data, std::size_t size, std::size_t* count,
                 std::string* error) {
  // Winsock takes the length as an int: a larger size is cut to 2147483647 and becomes a short
  // read, not a negative length.
  const int most = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
  for (;;) {
    const int n = ::recv(handle_of(socket), data, most, 0);
    if (n > 0) {
      *count = static_cast<std::size_t>(n);
      return Received::kBytes;
    }
    if (n == 0) return Received::kClosed;
    const int failure = ::WSAGetLastError();
    if (failure == WSAEINTR) continue;
    if (failure == WSAEWOULDBLOCK) return Received::kNone;
    *error = system_message(failure);
    return Received::kFailed;
  }
}

// May write less than asked, so the caller goes on from the count returned.
std::size_t send_some(Socket socket, const char* data, std::size_t size) {
  const int most = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
  const int n = ::send(handle_of(socket), data, most, 0);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool wait_ready(Socket socket, bool write, int timeout_ms) {
  WSAPOLLFD entry = {handle_of(socket), static_cast<SHORT>(write ? POLLOUT : POLLIN), 0};
  // A timeout (0) and a failure (-1) both give false.
  return ::WSAPoll(&entry, 1, timeout_ms) > 0;
}

void close_socket(Socket socket) {
  if (socket != kNoSocket) ::closesocket(handle_of(socket));
}

void reset_socket(Socket socket) {
  if (socket == kNoSocket) return;
  // Switched on with a time of 0, so closesocket discards what is unsent and resets the connection
  // instead of closing it in order.
  const linger reset = {1, 0};
  ::setsockopt(handle_of(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
               sizeof reset);
  ::closesocket(handle_of(socket));
}

void shut_down(Socket socket) {
  // The handle itself stays valid for the thread still using it; close_socket has to follow.
  if (socket != kNoSocket) ::shutdown(handle_of(socket), SD_BOTH);
}

// Entries without a socket are left out of the set, so positions in fds and entries differ and
// watched maps them back. With no socket at 0 and sockets at 1 and 2, watched is {1, 2}, and the
// result in fds[0] goes to entries[1].
bool poll(std::vector<PollEntry>& entries, int timeout_ms) {
  std::vector<WSAPOLLFD> fds;
  std::vector<std::size_t> watched;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Cleared first, so a skipped entry or a failed call does not show the result of an earlier
    // one.
    entries[i].readable = false;
    if (entries[i].socket == kNoSocket) continue;
    fds.push_back({handle_of(entries[i].socket), POLLIN, 0});
    watched.push_back(i);
  }
  // WSAPoll refuses an empty set, where poll(2) only waits.
  if (fds.empty()) {
    ::Sleep(timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
    return true;
  }
  if (::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeout_ms) == SOCKET_ERROR) {
    return ::WSAGetLastError() == WSAEINTR;
  }
  // Errors and hang-ups are reported without being asked for and count as readable; the receive
  // that follows tells which it was.
  for (std::size_t k = 0; k < fds.size(); ++k) entries[watched[k]].readable = fds[k].revents != 0;
  return true;
}

// Winsock has no pipe that WSAPoll watches: the waker is a connected pair of loopback sockets.
Waker::Waker() {
  if (!winsock_ready()) return;
  // Needed only to pair the two ends; it is closed below whether or not that worked.
  const SOCKET listener = new_socket(AF_INET, SOCK_STREAM);
  if (listener == INVALID_SOCKET) return;
  // The port stays 0, so the system picks a free one; getsockname then writes it into address,
  // where connect finds it.
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  SOCKET writer = INVALID_SOCKET;
  SOCKET reader = INVALID_SOCKET;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::listen(listener, 1) == 0 &&
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    writer = new_socket(AF_INET, SOCK_STREAM);
    if (writer != INVALID_SOCKET) {
      ::connect(writer, reinterpret_cast<sockaddr*>(&address), size);  // completes below
      // The listener does not block either, so accept needs this wait of up to 5 seconds for the
      // connection to arrive.
      WSAPOLLFD waiting = {listener, POLLIN, 0};
      if (::WSAPoll(&waiting, 1, 5000) > 0) reader = ::accept(listener, nullptr, nullptr);
    }
  }
  ::closesocket(listener);
  // Without a reader the writer is of no use: both members stay kNoSocket, and ok() tells the
  // caller.
  if (reader == INVALID_SOCKET) {
    if (writer != INVALID_SOCKET) ::closesocket(writer);
    return;
  }
  u_long on = 1;
  ::ioctlsocket(reader, FIONBIO, &on);
  ::SetHandleInformation(reinterpret_cast<HANDLE>(reader), HANDLE_FLAG_INHERIT, 0);
  // Both ends are set together, so ok() needs to look at read_ only.
  read_ = socket_of(reader);
  write_ = socket_of(writer);
}

Waker::~Waker() {
  close_socket(read_);
  close_socket(write_);
}

void Waker::wake() {
  const char byte = 'w';
  // The result can be ignored: when the buffer is full, the bytes waiting in it already make the
  // read end readable.
  if (write_ != kNoSocket) ::send(handle_of(write_), &byte, 1, 0);
}

// Reads until nothing is left, so many wakes count as one and the next poll does not return for
// old bytes. This ends only because the reader is non-blocking. A wake that comes later leaves a
// new byte, so drain first and then look at what the wake was for.
void Waker::drain() {
  char bytes[64];
  while (::recv(handle_of(read_), bytes, sizeof bytes, 0) > 0) {
  }
}

std::vector<std::string> own_names() {
  std::vector<std::string> names;
  if (!winsock_ready()) return names;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return names;
  names.emplace_back(host);
  // The addresses the host name resolves to are those of its interfaces.
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) != 0) return names;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    std::string name;
    int port = 0;
    if (numeric_name(entry->ai_addr, entry->ai_addrlen, &name, &port)) {
      // A link-local address carries its interface ("fe80::1%4"), which no Host header does.
      names.push_back(name.substr(0, name.find('%')));
    }
  }
  ::freeaddrinfo(found);
  return names;
}

bool write_new_file(const std::string& path, const std::string& bytes, std::string* error) {
  // CREATE_NEW fails on any name that exists, a link included; a reparse point is never
  // followed.
  const HANDLE file =
      ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = system_message(static_cast<int>(::GetLastError()));
    return false;
  }
  std::size_t written = 0;
  DWORD failure = 0;
  while (written < bytes.size()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1 << 30));
    DWORD count = 0;
    if (!::WriteFile(file, bytes.data() + written, piece, &count, nullptr) || count == 0) {
      failure = ::GetLastError();
      break;
    }
    written += count;
  }
  if (!::CloseHandle(file) && failure == 0) failure = ::GetLastError();
  if (written < bytes.size() || failure != 0) {
    *error = system_message(static_cast<int>(failure != 0 ? failure : ERROR_DISK_FULL));
    ::DeleteFileA(path.c_str());
    return false;
  }
  return true;
}

void prepare_process() {
  winsock_ready();
  StopRequest& request = stop_request();
  // Created before the handler is registered, since the handler may set it at once. It is a
  // manual-reset event: once set it stays set, so a stop that comes before wait_for_stop is not
  // missed.
  request.event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

std::string wait_for_stop() {
  StopRequest& request = stop_request();
  if (request.event == nullptr) return "no stop request";
  ::WaitForSingleObject(request.event, INFINITE);
  // A second console event may be in the handler at this moment, so the name is copied under its
  // lock.
  std::lock_guard<std::mutex> lock(request.mutex);
  return request.name;
}

}  // namespace velnor::virtual_printer::net
