/*
 * Serves a printer's web page, its JSON API and downloads of label images and raw job bytes. The
 * constructor registers the routes, bind takes the port, start runs the listener on a thread of
 * its own and stop ends it, in that order. A request meets the Host and Origin checks first; its
 * route then turns a store snapshot into JSON or sends stored bytes. Handlers run on pool threads
 * and read about_ and loopback_ without a lock, so both are to be settled before start.
 */
#include "http_server.h"

#include <httplib.h>

#include <cmath>
#include <ctime>

#include "web_assets.h"

namespace velnor::virtual_printer {
namespace {

using nlohmann::json;

// A browser opens up to six connections to a page's server and keeps them a while.
constexpr std::size_t kHttpThreads = 8;

// The milliseconds are the remainder of the count since the epoch, the rest comes from whole
// seconds in UTC: 1500 ms after the epoch gives 1970-01-01T00:00:01.500Z.
std::string iso_time(TimePoint time) {
  const auto since = time.time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc;
  // Fills a struct of the caller's own, as handlers on several threads may format times at once
  // and gmtime shares one buffer.
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms));
  return text;
}

// An inch is 254 tenths of a millimetre, so rounding before the division by 10 keeps one decimal:
// 812 dots at 203 dpi are 1016 tenths, 101.6 mm.
double millimetres(int dots, int dpi) { return std::round(dots * 254.0 / dpi) / 10.0; }

// The same form the /labels/ route parses: job 3, label 2 gives "3-2". Change both together.
std::string label_key(unsigned job, unsigned number) {
  return std::to_string(job) + "-" + std::to_string(number);
}

// Number 0 means no label and becomes null.
json label_number_json(unsigned number) { return number == 0 ? json(nullptr) : json(number); }

// Bytes from a job are not always UTF-8: they are shown with replacement characters rather
// than refused.
std::string dump(const json& value) {
  // -1 keeps the text on one line and false leaves non-ASCII characters unescaped. The default
  // strict handler would throw on invalid UTF-8.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A JSON array written one element at a time: a long list is never held whole as a document.
class JsonList {
 public:
  void add(const json& element) {
    // The text starts as "[", so a length above 1 means an element is already there and needs a
    // comma after it.
    text_ += text_.size() > 1 ? "," : "";
    text_ += dump(element);
  }
  // The closing bracket goes on a copy, so text_ stays open for more elements; an empty list gives
  // "[]".
  std::string text() const { return text_ + "]"; }

 private:
  std::string text_ = "[";
};

void send_json_text(httplib::Response& response, const std::string& text) {
  response.set_header("Cache-Control", "no-store");
  response.set_content(text, "application/json; charset=utf-8");
}

void send_json(httplib::Response& response, const json& value) {
  send_json_text(response, dump(value));
}

void send_error(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  send_json(response, json{{"error", message}});
}

// The host part of a Host header: "[::1]:8631" gives "::1", "localhost:8631" "localhost".
std::string host_of(const std::string& header) {
  // An IPv6 address has colons of its own, so it is cut at the bracket, not at the first colon.
  // With no closing bracket the header comes back whole.
  if (!header.empty() && header.front() == '[') {
    const std::size_t close = header.find(']');
    return close == std::string::npos ? header : header.substr(1, close - 1);
  }
  // Without a port find gives npos, and substr then returns the whole header.
  return header.substr(0, header.find(':'));
}

}  // namespace

// Reads neither the jobs nor the labels of the snapshot, so /api/state can ask for one without
// entries. That handler adds "about" to the result.
json state_json(const StoreSnapshot& snapshot, const StoreLimits& limits) {
  const PrinterState& printer = snapshot.printer;
  json events = json::array();
  for (const Event& event : snapshot.events) {
    events.push_back({{"time", iso_time(event.time)}, {"message", event.message}});
  }
  return {
      {"version", snapshot.version},
      {"printer",
       {{"dpi", printer.dpi},
        {"width", printer.width},
        {"height", printer.height},
        {"width_mm", millimetres(printer.width, printer.dpi)},
        {"height_mm", millimetres(printer.height, printer.dpi)},
        {"graphics", printer.graphics},
        {"forms", printer.forms}}},
      {"jobs_received", snapshot.jobs_received},
      {"jobs_printed", snapshot.jobs_printed},
      {"labels_printed", snapshot.labels_printed},
      {"labels_kept", snapshot.labels_kept},
      {"jobs_kept", snapshot.jobs_kept},
      {"kept_bytes", snapshot.kept_bytes},
      {"max_labels", limits.max_labels},
      {"max_kept_bytes", limits.max_kept_bytes},
      {"events", events},
  };
}

// Walks the jobs backwards for newest first, and goes through all labels for each job. "labels"
// names just those found in the snapshot, while "labels_printed" is the job's own count.
std::string jobs_json(const StoreSnapshot& snapshot) {
  JsonList jobs;
  for (auto job = snapshot.jobs.rbegin(); job != snapshot.jobs.rend(); ++job) {
    json labels = json::array();
    for (const StoredLabel& label : snapshot.labels) {
      if (label.job == job->id) labels.push_back(label_key(label.job, label.number));
    }
    json actions = json::array();
    for (const StoredAction& action : job->actions) {
      actions.push_back({{"line", action.line},
                         {"label", label_number_json(action.label)},
                         {"command", action.command},
                         {"text", action.text}});
    }
    json diagnostics = json::array();
    for (const StoredDiagnostic& diagnostic : job->diagnostics) {
      diagnostics.push_back({{"offset", diagnostic.offset},
                             {"line", diagnostic.line == 0 ? json(nullptr) : json(diagnostic.line)},
                             {"label", label_number_json(diagnostic.label)},
                             {"message", diagnostic.message}});
    }
    jobs.add({
        {"id", job->id},
        {"time", iso_time(job->time)},
        {"source", job->source},
        {"size", job->size},
        {"done", job->done},
        {"labels_printed", job->labels_printed},
        {"labels", labels},
        {"actions", actions},
        {"diagnostics", diagnostics},
        {"actions_not_kept", job->actions_not_kept},
        {"diagnostics_not_kept", job->diagnostics_not_kept},
        {"raw", job->bytes ? json("/jobs/" + std::to_string(job->id) + ".prn") : json(nullptr)},
    });
  }
  return jobs.text();
}

// Newest first, with one backward pass over the jobs for all labels. Dots become millimetres at
// the resolution the printer has in this snapshot.
std::string labels_json(const StoreSnapshot& snapshot) {
  JsonList labels;
  const int dpi = snapshot.printer.dpi;
  // One past the job under consideration, so 0 can mean that none is left without the unsigned
  // index wrapping.
  std::size_t job_index = snapshot.jobs.size();
  for (auto label = snapshot.labels.rbegin(); label != snapshot.labels.rend(); ++label) {
    // Both lists are in job order: walk the jobs back alongside.
    while (job_index > 0 && snapshot.jobs[job_index - 1].id > label->job) --job_index;
    // The job may be gone from the list while its label remains. With jobs 3, 5 and 6 and a label
    // of job 4, the walk stops at job 3; the ids differ, so time and source become null.
    const StoredJob* job = job_index > 0 && snapshot.jobs[job_index - 1].id == label->job
                               ? &snapshot.jobs[job_index - 1]
                               : nullptr;
    const std::string key = label_key(label->job, label->number);
    labels.add({
        {"id", key},
        {"job", label->job},
        {"number", label->number},
        {"width", label->width},
        {"height", label->height},
        {"width_mm", millimetres(label->width, dpi)},
        {"height_mm", millimetres(label->height, dpi)},
        {"copies", label->copies},
        {"png", "/labels/" + key + ".png"},
        {"time", job ? json(iso_time(job->time)) : json(nullptr)},
        {"source", job ? json(job->source) : json(nullptr)},
    });
  }
  return labels.text();
}

// The routes capture this, so the object must stay in place and outlive the listener thread.
HttpServer::HttpServer(LabelStore& store, json about)
    : store_(store), about_(std::move(about)), server_(std::make_unique<httplib::Server>()) {
  routes();
}

// Destroying a thread that is still joinable would terminate the program, and its handlers use the
// members.
HttpServer::~HttpServer() { stop(); }

// Call before start. On success address_ holds the port really bound; a failure message names the
// one asked for.
bool HttpServer::bind(const ListenAddress& address, std::string* error) {
  loopback_ = is_loopback_host(address.host);
  int port = address.port;
  bool bound;
  if (port == 0) {
    // Port 0 lets the system choose; the call returns the chosen port, or a negative number on
    // failure.
    port = server_->bind_to_any_port(address.host);
    bound = port > 0;
  } else {
    bound = server_->bind_to_port(address.host, port);
  }
  if (!bound) {
    *error = "cannot serve the page on " + format_host_port(address.host, address.port);
    return false;
  }
  address_ = format_host_port(address.host, port);
  return true;
}

// Needs a successful bind. listen_after_bind blocks until the server is stopped, hence the thread.
void HttpServer::start() {
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

// Does nothing if start never ran or stop already has, so the destructor can call it again.
void HttpServer::stop() {
  if (!thread_.joinable()) return;
  // This makes listen_after_bind return; joining first would wait for ever.
  server_->stop();
  thread_.join();
}

void HttpServer::routes() {
  httplib::Server& server = *server_;
  // A page or two and the odd script: a few threads serve them.
  server.new_task_queue = [] { return new httplib::ThreadPool(kHttpThreads); };
  // 64 KiB is ample: the one POST route ignores its body.
  server.set_payload_max_length(64 * 1024);
  server.set_default_headers(
      {{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}});

  // Bound to loopback, the page answers only to loopback names: a web page elsewhere cannot
  // reach it by rebinding a name of its own to 127.0.0.1. Changes come only from its own page.
  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        if (loopback_ && !is_loopback_host(host_of(request.get_header_value("Host")))) {
          send_error(response, 403, "this printer answers to loopback names only");
          // Handled sends the response as filled in and skips the routes.
          return httplib::Server::HandlerResponse::Handled;
        }
        if (request.method == "POST") {
          const std::string origin = request.get_header_value("Origin");
          if (!origin.empty() && origin != "http://" + request.get_header_value("Host")) {
            send_error(response, 403, "changes come from the printer's own page only");
            return httplib::Server::HandlerResponse::Handled;
          }
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });

  for (std::size_t i = 0; i < kWebAssetCount; ++i) {
    const WebAsset& asset = kWebAssets[i];
    // The capture refers to the array element itself, so it stays valid after the loop ends.
    server.Get(asset.path, [&asset](const httplib::Request&, httplib::Response& response) {
      response.set_header("Cache-Control", "no-cache");
      // With 'self' as the default, inline scripts and styles are blocked: the page must load them
      // as assets of their own.
      response.set_header("Content-Security-Policy",
                          "default-src 'self'; img-src 'self'; object-src 'none'; "
                          "base-uri 'none'; frame-ancestors 'none'");
      response.set_content(reinterpret_cast<const char*>(asset.data), asset.size,
                           asset.content_type);
    });
  }

  server.Get("/api/state", [this](const httplib::Request&, httplib::Response& response) {
    json state = state_json(store_.snapshot(/*with_entries=*/false), store_.limits());
    state["about"] = about_;
    send_json(response, state);
  });
  server.Get("/api/jobs", [this](const httplib::Request&, httplib::Response& response) {
    send_json_text(response, jobs_json(store_.snapshot()));
  });
  server.Get("/api/labels", [this](const httplib::Request&, httplib::Response& response) {
    send_json_text(response, labels_json(store_.snapshot()));
  });
  // Clearing is a POST because the Origin check covers that method alone.
  server.Post("/api/clear", [this](const httplib::Request&, httplib::Response& response) {
    store_.clear();
    send_json(response, json{{"cleared", true}});
  });

  // Nine digits at most, up to 999999999, fit a 32-bit unsigned, so stoul cannot overflow and the
  // cast loses nothing.
  server.Get(R"(/labels/(\d{1,9})-(\d{1,9})\.png)",
             [this](const httplib::Request& request, httplib::Response& response) {
               const auto job = static_cast<unsigned>(std::stoul(request.matches[1]));
               const auto number = static_cast<unsigned>(std::stoul(request.matches[2]));
               const auto png = store_.label_png(job, number);
               if (!png) return send_error(response, 404, "no such label kept");
               response.set_header("Cache-Control", "no-cache");
               response.set_content(*png, "image/png");
             });
  server.Get(R"(/jobs/(\d{1,9})\.prn)", [this](const httplib::Request& request,
                                               httplib::Response& response) {
    // Holds digits only, so it can stand in the header below without escaping. It is kept as
    // requested: "007" finds job 7 and is saved as 007.prn.
    const std::string id = request.matches[1];
    const auto bytes = store_.job_bytes(static_cast<unsigned>(std::stoul(id)));
    if (!bytes) return send_error(response, 404, "no such job kept");
    response.set_header("Cache-Control", "no-cache");
    response.set_header("Content-Disposition", "attachment; filename=\"" + id + ".prn\"");
    response.set_content(*bytes, "application/octet-stream");
  });
}

}  // namespace velnor::virtual_printer
