#include "server.h"

#include "listen_address.h"

namespace velnor::virtual_printer {

Server::Server(ServeOptions options) : options_(std::move(options)) {
  options_.printer.out_dir = options_.out_dir;
  service_ = std::make_unique<PrinterService>(options_.listener, options_.store, options_.printer);
}

Server::~Server() { stop(); }

bool Server::start(std::string* error) {
  const auto listen = parse_listen_address(options_.listen, kDefaultHost);
  if (!listen) {
    *error = "expected --listen [HOST:]PORT, got " + options_.listen;
    return false;
  }
  std::optional<ListenAddress> http;
  if (options_.http != "off") {
    http = parse_listen_address(options_.http, kDefaultHost);
    if (!http) {
      *error = "expected --http [HOST:]PORT, got " + options_.http;
      return false;
    }
  }
  if (!service_->bind(*listen, error)) return false;
  if (http) {
    page_ = std::make_unique<HttpServer>(service_->store(), options_.http_limits);
    if (!page_->bind(*http, error)) return false;
    const ListenerLimits& listener = options_.listener;
    const StoreLimits& store = options_.store;
    const HttpLimits& limits = options_.http_limits;
    page_->set_about({
        {"listen", service_->address()},
        {"http", page_->address()},
        {"out", options_.out_dir},
        {"max_job_bytes", listener.max_job_bytes},
        {"idle_timeout_seconds", listener.idle_timeout.count() / 1000.0},
        {"job_timeout_seconds", listener.job_timeout.count() / 1000.0},
        {"max_connections", listener.max_connections},
        {"max_pending_bytes", listener.max_pending_bytes},
        {"max_labels", store.max_labels},
        {"max_kept_bytes", store.max_kept_bytes},
        {"max_events", store.max_events},
        {"max_entries_per_job", store.max_entries_per_job},
        {"max_http_connections", limits.max_connections},
        {"http_timeout_seconds", limits.timeout.count() / 1000.0},
        {"page_limit", limits.page_limit},
    });
  }
  service_->start();
  if (page_) page_->start();
  return true;
}

std::string Server::printer_address() const { return service_->address(); }

std::string Server::page_address() const { return page_ ? page_->address() : std::string(); }

std::vector<UnprintedJob> Server::stop() {
  // The page first: its connections close, and nothing reads the store any more.
  if (page_) page_->stop();
  return service_->stop();
}

}  // namespace velnor::virtual_printer
