#include "studio_routes.h"

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "printer_service.h"
#include "studio_draw.h"

namespace velnor::virtual_printer {
namespace {

using nlohmann::json;

// How long a drawing on the printer's stored state waits for the printer to finish a piece.
constexpr std::chrono::milliseconds kStateWait{2000};

void send(httplib::Response& response, int status, const json& value) {
  response.status = status;
  response.set_header("Cache-Control", "no-store");
  response.set_content(value.dump(-1, ' ', false, json::error_handler_t::replace),
                       "application/json; charset=utf-8");
}

void refuse(httplib::Response& response, int status, const std::string& message) {
  send(response, status, json{{"error", message}});
}

std::optional<int> number_param(const httplib::Request& request, const char* name, int fallback,
                                int least, int most) {
  if (!request.has_param(name)) return fallback;
  const std::string text = request.get_param_value(name);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < least || value > most) {
    return std::nullopt;
  }
  return value;
}

// A slot among the drawings running at once, given back when it goes.
class DrawingSlot {
 public:
  DrawingSlot(std::atomic<int>& running, int most) : running_(running) {
    taken_ = running_.fetch_add(1) < most;
    if (!taken_) running_.fetch_sub(1);
  }
  ~DrawingSlot() {
    if (taken_) running_.fetch_sub(1);
  }
  DrawingSlot(const DrawingSlot&) = delete;
  DrawingSlot& operator=(const DrawingSlot&) = delete;
  bool taken() const { return taken_; }

 private:
  std::atomic<int>& running_;
  bool taken_ = false;
};

struct Studio {
  Studio(PrinterService& printer_service, StudioOptions studio_options)
      : service(printer_service), options(std::move(studio_options)) {}
  PrinterService& service;
  const StudioOptions options;
  std::atomic<int> drawing{0};

  // The request's resolution, width and state, or an answer saying what is wrong.
  std::unique_ptr<preview::Printer> printer_for(const httplib::Request& request,
                                                httplib::Response& response, DrawRequest* draw) {
    const auto dpi = number_param(request, "dpi", options.dpi, 203, 300);
    const auto width = number_param(request, "width", options.width, 0, preview::Printer::kMaxSide);
    const std::string state =
        request.has_param("state") ? request.get_param_value("state") : std::string("fresh");
    if (!dpi || (*dpi != 203 && *dpi != 300)) {
      refuse(response, 400, "dpi is 203 or 300");
      return nullptr;
    }
    if (!width) {
      refuse(response, 400, "width is a number of dots from 0 to 32767 (0: the default)");
      return nullptr;
    }
    if (state != "fresh" && state != "stored") {
      refuse(response, 400, "state is fresh or stored");
      return nullptr;
    }
    draw->dpi = *dpi;
    draw->width = *width;
    draw->limits = options.limits;
    auto printer = studio_printer(*draw);
    if (state == "stored" && !service.copy_state_into(*printer, kStateWait)) {
      refuse(response, 503, "the printer is busy with a job: try again");
      return nullptr;
    }
    return printer;
  }
};

}  // namespace

bool studio_takes_large_body(const std::string& path) {
  return path == "/api/preview" || path.rfind("/api/studio/", 0) == 0;
}

void add_studio_routes(httplib::Server& server, PrinterService& service,
                       const StudioOptions& options) {
  // Lives as long as the server's handlers, which hold it.
  auto studio = std::make_shared<Studio>(service, options);

  server.Get("/api/studio", [studio](const httplib::Request&, httplib::Response& response) {
    send(response, 200,
         {{"dpi", studio->options.dpi},
          {"width", studio->options.width},
          {"max_body", studio->options.max_body},
          {"printers", studio->options.printers}});
  });

  server.Post(
      "/api/preview", [studio](const httplib::Request& request, httplib::Response& response) {
        DrawingSlot slot(studio->drawing, studio->options.max_drawing);
        if (!slot.taken())
          return refuse(response, 503, "the studio is drawing other jobs: try again");
        DrawRequest draw;
        std::unique_ptr<preview::Printer> printer = studio->printer_for(request, response, &draw);
        if (!printer) return;
        send(response, 200, draw_job(*printer, request.body, draw));
      });
}

}  // namespace velnor::virtual_printer
