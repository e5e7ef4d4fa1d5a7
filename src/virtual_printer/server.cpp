#include "server.h"

#include "listen_address.h"

namespace velnor::virtual_printer {

using nlohmann::json;

Server::Server(ServeOptions options) : options_(std::move(options)) {
  options_.printer.out_dir = options_.out_dir;
  service_ = std::make_unique<PrinterService>(options_.listener, options_.store, options_.printer);
}

Server::~Server() { stop(); }

bool Server::start(std::string* error) {
  const bool tcp = options_.listen != "off";
  const auto listen = parse_listen_address(tcp ? options_.listen : "127.0.0.1:0", kDefaultHost);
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
  if (!(tcp ? service_->bind(*listen, error) : service_->create(error))) return false;
  if (http) {
    page_ = std::make_unique<HttpServer>(service_->store(), options_.http_limits);
    StudioOptions studio = options_.studio;
    studio.dpi = options_.printer.dpi;
    studio.width = options_.printer.width_dots;
    studio.limits = options_.printer.job_limits;
    page_->add_studio(*service_, studio);
    if (!page_->bind(*http, error)) return false;
    const ListenerLimits& listener = options_.listener;
    const StoreLimits& store = options_.store;
    const HttpLimits& limits = options_.http_limits;
    page_->set_about({
        {"listen", tcp ? json(service_->address()) : json(nullptr)},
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

std::string Server::printer_address() const {
  return options_.listen == "off" ? std::string() : service_->address();
}

std::string Server::page_address() const { return page_ ? page_->address() : std::string(); }

std::vector<UnprintedJob> Server::stop() {
  // The page first: its connections close, and nothing reads the store any more.
  if (page_) page_->stop();
  return service_->stop();
}

}  // namespace velnor::virtual_printer
