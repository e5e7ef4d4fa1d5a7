#include "server.h"

#include "listen_address.h"

namespace velnor::virtual_printer {
namespace {

// A bound as /api/state shows it: durations in seconds.
nlohmann::json about_value(std::size_t value) { return value; }
nlohmann::json about_value(std::chrono::milliseconds value) { return value.count() / 1000.0; }

}  // namespace

using nlohmann::json;

Server::Server(ServeOptions options) : options_(std::move(options)) {
  // Must precede the next line, which hands the printer options to the service; a value set in
  // printer.out_dir itself is overwritten.
  options_.printer.out_dir = options_.out_dir;
  service_ = std::make_unique<PrinterService>(options_.listener, options_.store, options_.printer);
}

// Cancels rather than drains: the returned list is discarded, and the service's own destructor
// then finds nothing to finish.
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
  if (options_.http_limits.page_limit > options_.http_limits.max_page_limit) {
    *error = "--page-limit is at most --max-page-limit, " +
             std::to_string(options_.http_limits.max_page_limit);
    return false;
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
    nlohmann::json about = {
        {"listen", tcp ? nlohmann::json(service_->address()) : nlohmann::json(nullptr)},
        {"http", page_->address()},
        {"out", options_.out_dir}};
    const ServeOptions& options = options_;
#define VELNOR_ABOUT_BOUND(owner, member, key, ...) about[#key] = about_value(options.owner.member);
    VELNOR_VP_BOUNDS(VELNOR_ABOUT_BOUND)
#undef VELNOR_ABOUT_BOUND
    page_->set_about(std::move(about));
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
