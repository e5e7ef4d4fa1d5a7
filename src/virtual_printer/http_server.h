// The page and the JSON API over HTTP. Every handler reads a bounded page of the store, so no
// answer grows with what is kept; every connection is bounded in time and size, and their
// number is capped, so no client holds the page from the others or the process's descriptors.
#ifndef VELNOR_VIRTUAL_PRINTER_HTTP_SERVER_H_
#define VELNOR_VIRTUAL_PRINTER_HTTP_SERVER_H_

#include <chrono>
#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bounds.h"
#include "label_store.h"
#include "listen_address.h"

namespace velnor::virtual_printer {

// The rows of bounds.h: max_connections (served or waiting at once; half are served, the
// rest wait, more are refused), timeout (to send a whole request, its line, headers and body,
// and for each wait to read or write), the caps of a request's head and body and of the
// requests a connection makes, page_limit and max_page_limit (items in a page of /api/jobs and
// /api/labels when the request does not say, and at most), max_names_listed (names of stored
// graphics and forms listed in /api/state, all counted) and max_answer_bytes (one answer of
// /api/state or /api/jobs: a page of jobs ends early, its next page named, and the state lists
// fewer names and messages, rather than pass it).
struct HttpLimits {
  VELNOR_VP_HTTP_BOUNDS(VELNOR_VP_BOUND_FIELD, )
  // Names the page answers to besides the machine's own, when bound to all its addresses.
  std::vector<std::string> allow_hosts;
};

class GuardedHttpServer;
}  // namespace velnor::virtual_printer

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace velnor::virtual_printer {

class PrinterService;
class Studio;
struct StudioOptions;

class HttpServer {
 public:
  HttpServer(LabelStore& store, HttpLimits limits);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds; false with a message when the address cannot be had.
  bool bind(const ListenAddress& address, std::string* error);
  std::string address() const { return address_; }
  // Served as it stands under "about" in /api/state (addresses, limits).
  void set_about(nlohmann::json about) { about_ = std::move(about); }
  // Serves the studio's API over service's printer; before start. Without it, its routes
  // answer 404.
  void add_studio(PrinterService& service, const StudioOptions& options);

  void start();
  // Closes every connection, whatever its client does, and waits for the threads.
  void stop();

 private:
  // Registers the routes: each a row of the table it holds, and a handler below.
  void routes();
  bool host_allowed(const std::string& host) const;
  // True, answered, when the request comes from a name or page the printer does not serve.
  bool refused(const httplib::Request& request, httplib::Response& response) const;

  void serve_state(const httplib::Request& request, httplib::Response& response);
  void serve_jobs(const httplib::Request& request, httplib::Response& response);
  void serve_labels(const httplib::Request& request, httplib::Response& response);
  void clear(const httplib::Request& request, httplib::Response& response);
  void serve_label_png(const httplib::Request& request, httplib::Response& response);
  void serve_label_preview(const httplib::Request& request, httplib::Response& response);
  void serve_job_bytes(const httplib::Request& request, httplib::Response& response);
  // The studio's routes, handed to it.
  void studio_info(const httplib::Request& request, httplib::Response& response);
  void studio_preview(const httplib::Request& request, httplib::Response& response);
  void studio_rows(const httplib::Request& request, httplib::Response& response);
  void studio_print(const httplib::Request& request, httplib::Response& response);

  LabelStore& store_;
  HttpLimits limits_;
  nlohmann::json about_ = nlohmann::json::object();
  std::unique_ptr<GuardedHttpServer> server_;
  std::unique_ptr<Studio> studio_;
  std::string address_;
  // Empty: loopback names only. Else the names and addresses the page answers to.
  std::vector<std::string> own_names_;
  bool loopback_ = true;
  std::thread thread_;
};

// The store as the API shows it, each answer within max_bytes: the state, and pages of jobs
// (those of the page that fit, *shown of them) and labels, newest first.
std::string state_json(const StoreSnapshot& snapshot, const nlohmann::json& about,
                       std::size_t names_listed, std::size_t max_bytes);
std::string jobs_json(const JobsPage& page, std::size_t max_bytes, std::size_t* shown);
std::string labels_json(const LabelsPage& page, int dpi);

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_HTTP_SERVER_H_
