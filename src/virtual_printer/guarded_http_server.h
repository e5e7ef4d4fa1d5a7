// cpp-httplib's server with its connections bounded: a capped pool of threads with a short
// queue before it (a connection beyond is answered 503 at once), and every connection read and
// written through a stream that bounds a request's time and head and ends at a stop.
#ifndef VELNOR_VIRTUAL_PRINTER_GUARDED_HTTP_SERVER_H_
#define VELNOR_VIRTUAL_PRINTER_GUARDED_HTTP_SERVER_H_

#include <httplib.h>

#include <atomic>

#include "http_server.h"

namespace velnor::virtual_printer {

class BoundedPool;

class GuardedHttpServer final : public httplib::Server {
 public:
  explicit GuardedHttpServer(const HttpLimits& limits);
  // Stops listening and ends every connection at its next wait, whatever its client does.
  void stop_all();

 private:
  bool process_and_close_socket(socket_t sock) override;

  const HttpLimits& limits_;
  BoundedPool* pool_ = nullptr;  // owned by the server's listening loop while it runs
  std::atomic<bool> stopping_{false};
};

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_GUARDED_HTTP_SERVER_H_
