// The virtual printer's one seam to the system's network, files and process signals: sockets,
// polling, the machine's own names, new files and the stop request. Everything else of the
// virtual printer is written against this, so another system needs only another implementation
// of this file.
#ifndef VELNOR_VIRTUAL_PRINTER_NET_H_
#define VELNOR_VIRTUAL_PRINTER_NET_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "listen_address.h"

namespace velnor::virtual_printer::net {

using Socket = std::intptr_t;
constexpr Socket kNoSocket = -1;

// Binds a non-blocking listening TCP socket; kNoSocket with a message when it cannot. backlog
// bounds the connections the system completes before they are accepted.
Socket listen_tcp(const ListenAddress& address, int backlog, std::string* error);
// A waiting connection, non-blocking, with its peer's "host:port"; kNoSocket when none waits
// (or no descriptor is left: it stays waiting).
Socket accept_connection(Socket listener, std::string* peer);
// The address a socket is bound to, "host:port".
std::string local_name(Socket socket);

enum class Received { kBytes, kClosed, kNone, kFailed };
// Reads up to size bytes: kBytes with *count set, kClosed at the peer's end, kNone when nothing
// is there yet, kFailed with *error.
Received receive(Socket socket, char* data, std::size_t size, std::size_t* count,
                 std::string* error);
// Writes without blocking; the bytes written, 0 when none could be.
std::size_t send_some(Socket socket, const char* data, std::size_t size);
// Waits up to timeout_ms for the socket to be readable (or writable); false when it is not.
bool wait_ready(Socket socket, bool write, int timeout_ms);
// The numeric address and port of the socket's own end (or its peer's).
bool address_of(Socket socket, bool peer, std::string* host, int* port);
void close_socket(Socket socket);
// Closes with a reset, which tells the peer at once that its data did not all go through.
void reset_socket(Socket socket);
// Ends both directions of a socket another thread is waiting on, so that its wait ends.
void shut_down(Socket socket);

struct PollEntry {
  Socket socket = kNoSocket;  // kNoSocket: not watched
  bool readable = false;      // set by poll: bytes, a connection, the end or an error
};
// Waits up to timeout_ms (-1: no limit) for one of the sockets; false on a failure other than
// an interruption.
bool poll(std::vector<PollEntry>& entries, int timeout_ms);

// Wakes a thread waiting in poll: its socket() is watched beside the others.
class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  bool ok() const { return read_ != kNoSocket; }
  Socket socket() const { return read_; }
  void wake();
  void drain();

 private:
  Socket read_ = kNoSocket;
  Socket write_ = kNoSocket;
};

// The names this machine answers to: its host name and the addresses of its interfaces.
std::vector<std::string> own_names();

// Creates the file at path and writes bytes to it. Never opens a file that exists, nor follows
// a link put in its place; a file it could not write whole is removed. False with *error.
bool write_new_file(const std::string& path, const std::string& bytes, std::string* error);

// Prepares the process before any thread starts: the stop request (SIGINT, SIGTERM, or the
// console's) is left to wait_for_stop, and a peer gone away is an error, not a signal.
void prepare_process();
// Waits for the stop request; its name ("SIGTERM").
std::string wait_for_stop();

}  // namespace velnor::virtual_printer::net

#endif  // VELNOR_VIRTUAL_PRINTER_NET_H_
