#include "http_server.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

#include "guarded_http_server.h"
#include "net.h"
#include "studio_routes.h"
#include "web_assets.h"

namespace velnor::virtual_printer {
namespace {

using nlohmann::json;

// The milliseconds are the remainder below a whole second, since the calendar fields hold whole
// seconds only: 1500 ms after the epoch gives second 01 and ".500Z".
std::string iso_time(TimePoint time) {
  const auto since = time.time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc;
  // gmtime_r fills the caller's own struct; gmtime's shared one could be overwritten by another
  // handler's thread.
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms));
  return text;
}

// Rounds to a tenth of a millimetre by working in tenths first: 812 dots at 203 dpi are 812 * 254
// / 203 = 1016 tenths, so 101.6. The factor 254.0 also keeps the division in floating point.
double millimetres(int dots, int dpi) { return std::round(dots * 254.0 / dpi) / 10.0; }

// The id of a label throughout the API, such as "12-3" for the third label of job 12. The picture
// routes and the after parameter of /api/labels take the same form apart again, so the three must
// change together.
std::string label_key(unsigned job, unsigned number) {
  return std::to_string(job) + "-" + std::to_string(number);
}

// Number 0 stands for no label and is shown as null, so that a client does not look for a label 0.
json label_number_json(unsigned number) { return number == 0 ? json(nullptr) : json(number); }

// Bytes from a job are not always UTF-8: they are shown with replacement characters rather
// than refused.
std::string dump(const json& value) {
  // With the default strict handler, dump would throw on a byte sequence that is not UTF-8 and the
  // whole answer would be lost.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A JSON array written one element at a time: a long list is never held whole as a document.
class JsonList {
 public:
  void add(const std::string& element) {
    text_ += text_.size() > 1 ? "," : "";
    text_ += element;
  }
  void add(const json& element) { add(dump(element)); }
  std::string text() const { return text_ + "]"; }
  std::size_t size() const { return text_.size() + 1; }

 private:
  std::string text_ = "[";
};

// The elements from first on, in order, while their JSON text stays within *room bytes (taken
// from it); the count of those left out is added to *left_out.
template <typename Iterator, typename ToJson>
json array_within(Iterator first, Iterator last, ToJson to_json, std::size_t* room,
                  std::size_t* left_out) {
  json array = json::array();
  std::size_t used = 2;
  for (; first != last; ++first) {
    json element = to_json(*first);
    const std::size_t size = dump(element).size() + 1;
    if (used + size > *room) break;
    used += size;
    array.push_back(std::move(element));
  }
  *left_out += static_cast<std::size_t>(std::distance(first, last));
  *room -= std::min(*room, used);
  return array;
}

// The bytes of entries a page of jobs copies from the store for each byte of its answer: an
// entry takes at most 1.6 times its JSON in memory (72 bytes and its text, against 45 and at
// least the same text), so what the answer can hold is always copied.
constexpr std::size_t kCopiedPerAnswerByte = 2;

void send_json_text(httplib::Response& response, const std::string& text) {
  // The answers change from one poll to the next, so no cache may keep one.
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
  // An IPv6 address has colons of its own, so the brackets mark its end and not the first colon.
  // In "[::1]:8631" the closing bracket is at 4, and the 3 characters from 1 on are the host.
  // Without a closing bracket the header is returned whole, bracket included.
  if (!header.empty() && header.front() == '[') {
    const std::size_t close = header.find(']');
    return close == std::string::npos ? header : header.substr(1, close - 1);
  }
  // Without a colon, find gives npos and substr takes the whole header.
  return header.substr(0, header.find(':'));
}

}  // namespace

std::string state_json(const StoreSnapshot& snapshot, const nlohmann::json& about,
                       std::size_t names_listed, std::size_t max_bytes) {
  const PrinterState& printer = *snapshot.printer;
  // The printer's messages take at most half the answer, the newest kept; the names of stored
  // graphics and forms what is left, each at most names_listed of them. All are counted.
  const auto event_json = [](const Event& event) {
    return json{{"time", iso_time(event.time)}, {"message", event.message}};
  };
  std::size_t room = max_bytes / 2;
  std::size_t events_not_shown = 0;
  json newest = array_within(snapshot.events.rbegin(), snapshot.events.rend(), event_json, &room,
                             &events_not_shown);
  std::reverse(newest.begin(), newest.end());  // oldest first
  json state = {
      {"version", snapshot.version},
      {"printer",
       {{"dpi", printer.dpi},
        {"width", printer.width},
        {"height", printer.height},
        {"width_mm", millimetres(printer.width, printer.dpi)},
        {"height_mm", millimetres(printer.height, printer.dpi)},
        {"graphics", json::array()},
        {"graphics_count", printer.graphics.size()},
        {"forms", json::array()},
        {"forms_count", printer.forms.size()}}},
      {"jobs_received", snapshot.jobs_received},
      {"jobs_printed", snapshot.jobs_printed},
      {"labels_printed", snapshot.labels_printed},
      {"labels_kept", snapshot.labels_kept},
      {"jobs_kept", snapshot.jobs_kept},
      {"kept_bytes", snapshot.kept_bytes},
      {"pending_bytes", snapshot.pending.now},
      {"pending_bytes_peak", snapshot.pending.peak},
      {"events", std::move(newest)},
      {"events_not_shown", events_not_shown},
      {"about", about},
  };
  const std::size_t fixed = dump(state).size() - 4;  // less the two empty lists
  room = max_bytes > fixed ? max_bytes - fixed : 0;
  const auto name_json = [](const std::string& name) { return json(name); };
  const auto first = [names_listed](const std::vector<std::string>& names) {
    return names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), names_listed));
  };
  std::size_t not_listed = 0;
  std::size_t graphics_room = room / 2;
  state["printer"]["graphics"] = array_within(printer.graphics.begin(), first(printer.graphics),
                                              name_json, &graphics_room, &not_listed);
  room -= room / 2 - graphics_room;
  state["printer"]["forms"] =
      array_within(printer.forms.begin(), first(printer.forms), name_json, &room, &not_listed);
  return dump(state);
}

// One job as the API shows it, within *room bytes: its labels, diagnostics and actions as many
// as fit, with how many were left out; *whole tells whether none was.
std::string job_json(const JobPageEntry& entry, std::size_t room, bool* whole) {
  const StoredJob& job = entry.job;
  json head = {
      {"id", job.id},
      {"time", iso_time(job.time)},
      {"source", job.source},
      {"size", job.size},
      {"done", job.done},
      {"labels_printed", job.labels_printed},
      {"actions_not_kept", job.actions_not_kept},
      {"diagnostics_not_kept", job.diagnostics_not_kept},
      {"raw", job.bytes ? json("/jobs/" + std::to_string(job.id) + ".prn") : json(nullptr)},
  };
  // Room for the lists' names and the counts of what they left out.
  constexpr std::size_t kListsFrame = 160;
  const std::size_t head_size = dump(head).size() + kListsFrame;
  room = room > head_size ? room - head_size : 0;
  std::size_t labels_left_out = 0;
  head["labels"] = array_within(
      entry.labels.begin(), entry.labels.end(),
      [&job](unsigned number) { return json(label_key(job.id, number)); }, &room, &labels_left_out);
  std::size_t diagnostics_left_out = entry.diagnostics_not_copied;
  head["diagnostics"] = array_within(
      job.diagnostics.begin(), job.diagnostics.end(),
      [](const StoredDiagnostic& diagnostic) {
        return json{{"offset", diagnostic.offset},
                    {"line", diagnostic.line == 0 ? json(nullptr) : json(diagnostic.line)},
                    {"label", label_number_json(diagnostic.label)},
                    {"message", diagnostic.message}};
      },
      &room, &diagnostics_left_out);
  std::size_t actions_left_out = entry.actions_not_copied;
  head["actions"] = array_within(
      job.actions.begin(), job.actions.end(),
      [](const StoredAction& action) {
        return json{{"line", action.line},
                    {"label", label_number_json(action.label)},
                    {"command", action.command},
                    {"text", action.text}};
      },
      &room, &actions_left_out);
  head["labels_not_shown"] = labels_left_out;
  head["diagnostics_not_shown"] = diagnostics_left_out;
  head["actions_not_shown"] = actions_left_out;
  *whole = labels_left_out + diagnostics_left_out + actions_left_out == 0;
  return dump(head);
}

std::string jobs_json(const JobsPage& page, std::size_t max_bytes, std::size_t* shown) {
  JsonList jobs;
  *shown = 0;
  for (const JobPageEntry& entry : page.jobs) {
    bool whole = false;
    const std::size_t room = max_bytes > jobs.size() + 1 ? max_bytes - jobs.size() - 1 : 0;
    const std::string job = job_json(entry, room, &whole);
    // A job that does not fit whole starts the next page, unless it is the page's first.
    if (*shown > 0 && (!whole || jobs.size() + 1 + job.size() > max_bytes)) break;
    jobs.add(job);
    ++*shown;
  }
  return jobs.text();
}

// A label is stored in dots without a resolution, so the caller's dpi applies to the whole page. A
// label without a preview gives its full picture's address as "preview", and one whose job is gone
// has null for time and source.
std::string labels_json(const LabelsPage& page, int dpi) {
  JsonList labels;
  for (const LabelPageEntry& entry : page.labels) {
    const StoredLabel& label = entry.label;
    const std::string key = label_key(label.job, label.number);
    labels.add({
        {"id", key},
        {"job", label.job},
        {"number", label.number},
        {"width", label.width},
        {"height", label.height},
        {"width_mm", millimetres(label.width, dpi)},
        {"height_mm", millimetres(label.height, dpi)},
        {"copies", label.copies},
        {"png", "/labels/" + key + ".png"},
        {"preview", label.preview ? "/labels/" + key + ".preview.png" : "/labels/" + key + ".png"},
        {"time", entry.job_kept ? json(iso_time(entry.time)) : json(nullptr)},
        {"source", entry.job_kept ? json(entry.source) : json(nullptr)},
    });
  }
  return labels.text();
}

namespace {

// A whole decimal number in range, or nothing.
std::optional<unsigned long> parse_number(const std::string& text, unsigned long most) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the end must be checked too:
  // "12x" parses as 12 but is refused. Empty text, signs, spaces and overflow are refused as well.
  if (error != std::errc() || end != text.data() + text.size() || value > most) return {};
  return value;
}

// The page a request asks for: limit (default, 1..most) and after; false, answered, when
// malformed.
bool page_of(const httplib::Request& request, const HttpLimits& limits, httplib::Response& response,
             std::size_t* limit, std::string* after) {
  *limit = limits.page_limit;
  // A limit out of range is refused, not trimmed: with max_page_limit at 500, "500" passes while
  // "0" and "501" are answered 400.
  if (request.has_param("limit")) {
    const auto asked = parse_number(request.get_param_value("limit"), limits.max_page_limit);
    if (!asked || *asked == 0) {
      send_error(response, 400,
                 "limit is a number from 1 to " + std::to_string(limits.max_page_limit));
      return false;
    }
    *limit = *asked;
  }
  *after = request.get_param_value("after");
  // An absent after reads as empty, which means from the newest. Its form is left to the caller,
  // as a job's id and a label's id differ.
  return true;
}

// Says where the next page is, when there is one (RFC 8288).
void link_next(httplib::Response& response, const std::string& path, const std::string& after,
               std::size_t limit) {
  // The limit is repeated in the link, so that following it keeps the page size of the first
  // request.
  response.set_header("Link", "<" + path + "?after=" + after + "&limit=" + std::to_string(limit) +
                                  ">; rel=\"next\"");
}

void send_png(httplib::Response& response, const std::shared_ptr<const std::string>& png) {
  // Null stands both for a label no longer kept and for one that has no preview.
  if (!png) return send_error(response, 404, "no such label kept");
  response.set_header("Cache-Control", "no-cache");
  response.set_content(*png, "image/png");
}

}  // namespace

// The server keeps a reference to limits_, the member and not the parameter, so limits_ must be
// declared before server_ in the class: it is then built first and destroyed last.
HttpServer::HttpServer(LabelStore& store, HttpLimits limits)
    : store_(store),
      limits_(std::move(limits)),
      server_(std::make_unique<GuardedHttpServer>(limits_)) {
  routes();
}

// Destroying a std::thread that is still joinable ends the process, so the thread is joined here
// if the owner has not called stop.
HttpServer::~HttpServer() { stop(); }

// Must succeed before start, which listens on the socket bound here. It also decides which Host
// names are accepted later, from the host asked for.
bool HttpServer::bind(const ListenAddress& address, std::string* error) {
  loopback_ = is_loopback_host(address.host);
  if (!loopback_) {
    // Bound beyond loopback, the page answers to the machine's own names and addresses and
    // those allowed, never to a name a stranger's page rebinds to this machine.
    own_names_ = net::own_names();
    if (!address.host.empty()) own_names_.push_back(address.host);
  }
  int port = address.port;
  bool bound;
  if (port == 0) {
    // With port 0 the system picks a free port and returns it; a failure comes back as a value
    // that is not positive. address_ then carries the port picked, while the error message shows
    // the one asked for.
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

// Names are compared whole and without regard to case. The hosts of allow_hosts count even when
// bound to loopback; the machine's own names count only beyond it.
bool HttpServer::host_allowed(const std::string& host) const {
  const auto same = [&host](const std::string& name) {
    // The lengths must agree first, because std::equal reads as many characters from host as name
    // has.
    return name.size() == host.size() &&
           std::equal(name.begin(), name.end(), host.begin(), [](char a, char b) {
             // tolower is undefined for negative values, which a plain char can hold for bytes
             // above 127; hence the casts.
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  };
  if (is_loopback_host(host)) return true;
  if (std::any_of(limits_.allow_hosts.begin(), limits_.allow_hosts.end(), same)) return true;
  return !loopback_ && std::any_of(own_names_.begin(), own_names_.end(), same);
}

// listen_after_bind blocks until the server is stopped, so it gets a thread of its own. Starting
// again before stop would assign over a joinable thread, which ends the process.
void HttpServer::start() {
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void HttpServer::stop() {
  // Makes stop harmless before start and when repeated, as the destructor does after an explicit
  // call.
  if (!thread_.joinable()) return;
  server_->stop_all();
  thread_.join();
}

bool HttpServer::refused(const httplib::Request& request, httplib::Response& response) const {
  // The page answers only to names of its own: a web page elsewhere cannot reach it by
  // rebinding a name of its own to this machine. Changes come only from its own page.
  if (!host_allowed(host_of(request.get_header_value("Host")))) {
    send_error(response, 403,
               loopback_ ? "this printer answers to loopback names only"
                         : "this printer answers to its own names only (--allow-host)");
    return true;
  }
  // Refused before a byte of it is read: httplib would otherwise read a body beyond its bound
  // to its end only to discard it.
  // The studio's requests carry a job; every other body stays small.
  const bool studio_job = studio_ && Studio::takes_job(request.path);
  const std::size_t most = studio_job ? studio_->options().max_body : limits_.max_body_bytes;
  if (request.has_header("Content-Length") &&
      !parse_number(request.get_header_value("Content-Length"), most)) {
    send_error(
        response, 413,
        "a request's body holds at most " +
            bound_text(studio_job ? Bound::max_studio_body_bytes : Bound::max_body_bytes, most));
    return true;
  }
  if (request.method == "POST") {
    // A browser names the page a request comes from; one that says it is another site's (or
    // hides which, "null") is refused. Clients that are no browser say nothing.
    const std::string origin = request.get_header_value("Origin");
    const std::string site = request.get_header_value("Sec-Fetch-Site");
    if ((!origin.empty() && origin != "http://" + request.get_header_value("Host")) ||
        (!site.empty() && site != "same-origin" && site != "none")) {
      send_error(response, 403, "changes come from the printer's own page only");
      return true;
    }
  }
  return false;
}

void HttpServer::add_studio(PrinterService& service, const StudioOptions& options) {
  studio_ = std::make_unique<Studio>(service, options);
  server_->set_payload_max_length(std::max(limits_.max_body_bytes, options.max_body));
  // An answer's head and body go out in two writes: without this, a client that delays its
  // acknowledgement holds the body back by tens of milliseconds.
  server_->set_tcp_nodelay(true);
}

void HttpServer::routes() {
  using Handle = void (HttpServer::*)(const httplib::Request&, httplib::Response&);
  enum class Method { kGet, kPost };
  // One row a route: its method, its path (a regular expression over the whole path), whether
  // it reads a body (within max_body_bytes; a request whose body is not read is answered and
  // its connection closed), and its handler.
  struct Route {
    Method method;
    const char* path;
    bool reads_body;
    Handle handle;
  };
  static const Route kRoutes[] = {
      {Method::kGet, "/api/state", false, &HttpServer::serve_state},
      {Method::kGet, "/api/jobs", false, &HttpServer::serve_jobs},
      {Method::kGet, "/api/labels", false, &HttpServer::serve_labels},
      {Method::kPost, "/api/clear", false, &HttpServer::clear},
      {Method::kGet, R"(/labels/(\d{1,9})-(\d{1,9})\.png)", false, &HttpServer::serve_label_png},
      {Method::kGet, R"(/labels/(\d{1,9})-(\d{1,9})\.preview\.png)", false,
       &HttpServer::serve_label_preview},
      {Method::kGet, R"(/jobs/(\d{1,9})\.prn)", false, &HttpServer::serve_job_bytes},
      {Method::kGet, "/api/studio", false, &HttpServer::studio_info},
      {Method::kPost, "/api/preview", true, &HttpServer::studio_preview},
      {Method::kPost, "/api/studio/rows", true, &HttpServer::studio_rows},
      {Method::kPost, "/api/studio/print", true, &HttpServer::studio_print},
  };

  httplib::Server& server = *server_;
  server.set_payload_max_length(limits_.max_body_bytes);
  server.set_default_headers(
      {{"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}});
  server.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        return refused(request, response) ? httplib::Server::HandlerResponse::Handled
                                          : httplib::Server::HandlerResponse::Unhandled;
      });

  for (std::size_t i = 0; i < kWebAssetCount; ++i) {
    const WebAsset& asset = kWebAssets[i];
    // The studio shows the pictures its API answers inline (data:) and offers downloads
    // (blob:); nothing else is loaded from anywhere but the page itself.
    const bool studio = std::string(asset.path) == "/studio";
    server.Get(asset.path, [&asset, studio](const httplib::Request&, httplib::Response& response) {
      response.set_header("Cache-Control", "no-cache");
      response.set_header("Content-Security-Policy",
                          std::string("default-src 'self'; img-src 'self'") +
                              (studio ? " data: blob:" : "") +
                              "; object-src 'none'; base-uri 'none'; frame-ancestors 'none'");
      response.set_content(reinterpret_cast<const char*>(asset.data), asset.size,
                           asset.content_type);
    });
  }

  for (const Route& route : kRoutes) {
    const auto handle = [this, &route](const httplib::Request& request,
                                       httplib::Response& response) {
      (this->*route.handle)(request, response);
    };
    if (route.method == Method::kGet) {
      server.Get(route.path, handle);
    } else if (route.reads_body) {
      server.Post(route.path, handle);
    } else {
      // Taken with its content unread: what the body holds never reaches memory.
      server.Post(route.path,
                  [handle](const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader&) { handle(request, response); });
    }
  }
}

void HttpServer::serve_state(const httplib::Request&, httplib::Response& response) {
  send_json_text(response, state_json(store_.snapshot(/*with_entries=*/false), about_,
                                      limits_.max_names_listed, limits_.max_answer_bytes));
}

void HttpServer::serve_jobs(const httplib::Request& request, httplib::Response& response) {
  std::size_t limit = 0;
  std::string after;
  if (!page_of(request, limits_, response, &limit, &after)) return;
  unsigned long id = 0;
  if (!after.empty()) {
    const auto parsed = parse_number(after, 0xffffffffUL);
    if (!parsed || *parsed == 0) return send_error(response, 400, "after is a job's id");
    id = *parsed;
  }
  // What the store copies for it is bounded too.
  const JobsPage page = store_.jobs_page(static_cast<unsigned>(id), limit,
                                         kCopiedPerAnswerByte * limits_.max_answer_bytes);
  std::size_t shown = 0;
  const std::string text = jobs_json(page, limits_.max_answer_bytes, &shown);
  if ((page.more || shown < page.jobs.size()) && shown > 0) {
    link_next(response, "/api/jobs", std::to_string(page.jobs[shown - 1].job.id), limit);
  }
  send_json_text(response, text);
}

void HttpServer::serve_labels(const httplib::Request& request, httplib::Response& response) {
  std::size_t limit = 0;
  std::string after;
  if (!page_of(request, limits_, response, &limit, &after)) return;
  unsigned long job = 0;
  unsigned long number = 0;
  if (!after.empty()) {
    const std::size_t dash = after.find('-');
    const auto parsed_job = parse_number(after.substr(0, dash), 0xffffffffUL);
    const auto parsed_number = dash == std::string::npos
                                   ? std::nullopt
                                   : parse_number(after.substr(dash + 1), 0xffffffffUL);
    if (!parsed_job || !parsed_number || *parsed_job == 0) {
      return send_error(response, 400, "after is a label's id, JOB-NUMBER");
    }
    job = *parsed_job;
    number = *parsed_number;
  }
  const LabelsPage page =
      store_.labels_page(static_cast<unsigned>(job), static_cast<unsigned>(number), limit);
  if (page.more && !page.labels.empty()) {
    const StoredLabel& last = page.labels.back().label;
    link_next(response, "/api/labels", label_key(last.job, last.number), limit);
  }
  send_json_text(response, labels_json(page, store_.dpi()));
}

void HttpServer::clear(const httplib::Request&, httplib::Response& response) {
  store_.clear();
  send_json(response, json{{"cleared", true}});
}

void HttpServer::serve_label_png(const httplib::Request& request, httplib::Response& response) {
  send_png(response,
           store_.label_png(std::stoul(request.matches[1]), std::stoul(request.matches[2])));
}

void HttpServer::serve_label_preview(const httplib::Request& request, httplib::Response& response) {
  send_png(response,
           store_.label_preview(std::stoul(request.matches[1]), std::stoul(request.matches[2])));
}

void HttpServer::serve_job_bytes(const httplib::Request& request, httplib::Response& response) {
  const std::string id = request.matches[1];
  const auto bytes = store_.job_bytes(static_cast<unsigned>(std::stoul(id)));
  if (!bytes) return send_error(response, 404, "no such job kept");
  response.set_header("Cache-Control", "no-cache");
  response.set_header("Content-Disposition", "attachment; filename=\"" + id + ".prn\"");
  response.set_content(*bytes, "application/octet-stream");
}

void HttpServer::studio_info(const httplib::Request& request, httplib::Response& response) {
  if (!studio_) return send_error(response, 404, "this page has no studio");
  studio_->info(request, response);
}

void HttpServer::studio_preview(const httplib::Request& request, httplib::Response& response) {
  if (!studio_) return send_error(response, 404, "this page has no studio");
  studio_->preview(request, response);
}

void HttpServer::studio_rows(const httplib::Request& request, httplib::Response& response) {
  if (!studio_) return send_error(response, 404, "this page has no studio");
  studio_->rows(request, response);
}

void HttpServer::studio_print(const httplib::Request& request, httplib::Response& response) {
  if (!studio_) return send_error(response, 404, "this page has no studio");
  studio_->print(request, response);
}

}  // namespace velnor::virtual_printer
