// The page and the JSON API over HTTP: every handler reads a copy of the store, so a slow
// browser never holds up the printer.
#ifndef VELNOR_TOOLS_PREVIEW_HTTP_SERVER_H_
#define VELNOR_TOOLS_PREVIEW_HTTP_SERVER_H_

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "label_store.h"
#include "listen_address.h"

namespace httplib {
class Server;
}

namespace velnor::virtual_printer {

class HttpServer {
 public:
  // about is served as it stands under "about" in /api/state (addresses, limits).
  HttpServer(LabelStore& store, nlohmann::json about);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds; false with a message when the address cannot be had.
  bool bind(const ListenAddress& address, std::string* error);
  std::string address() const { return address_; }
  void set_about(nlohmann::json about) { about_ = std::move(about); }

  void start();
  void stop();

 private:
  void routes();

  LabelStore& store_;
  nlohmann::json about_;
  std::unique_ptr<httplib::Server> server_;
  std::string address_;
  bool loopback_ = true;
  std::thread thread_;
};

// The store as the API shows it: the state, and the lists of jobs and labels, newest first, as
// JSON text.
nlohmann::json state_json(const StoreSnapshot& snapshot, const StoreLimits& limits);
std::string jobs_json(const StoreSnapshot& snapshot);
std::string labels_json(const StoreSnapshot& snapshot);

}  // namespace velnor::virtual_printer

#endif  // VELNOR_TOOLS_PREVIEW_HTTP_SERVER_H_
