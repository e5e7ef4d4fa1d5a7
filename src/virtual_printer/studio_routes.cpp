#include "studio_routes.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "merge/merge.h"
#include "preview/png_encode.h"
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

std::optional<long> number_param(const httplib::Request& request, const char* name, long fallback,
                                 long least, long most) {
  if (!request.has_param(name)) return fallback;
  const std::string text = request.get_param_value(name);
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < least || value > most) {
    return std::nullopt;
  }
  return value;
}

// A slot among the drawings running at once, given back when it goes.
class DrawingSlot {
 public:
  DrawingSlot(std::atomic<std::size_t>& running, std::size_t most) : running_(running) {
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
  std::atomic<std::size_t>& running_;
  bool taken_ = false;
};

std::optional<std::string> unbase64(const std::string& text) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned group = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    const std::size_t value = kDigits.find(c);
    if (value == std::string::npos) return std::nullopt;
    group = (group << 6 | static_cast<unsigned>(value)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((group >> bits) & 0xFF));
    }
  }
  return out;
}

// A form with its rows as a request gives them, read, mapped and checked.
struct Batch {
  merge::Form form;
  merge::Table table;
  merge::Mapping mapping;
  std::vector<merge::RowProblem> problems;
};

json mapping_json(const Batch& batch) {
  json fields = json::array();
  for (std::size_t i = 0; i < batch.form.fields.size(); ++i) {
    const merge::Field& field = batch.form.fields[i];
    fields.push_back({{"field", field.key()},
                      {"prompt", field.prompt},
                      {"length", field.length},
                      {"counter", field.counter},
                      {"column", batch.table.columns[batch.mapping.column_of_field[i]]}});
  }
  return fields;
}

json problems_json(const Batch& batch) {
  json problems = json::array();
  for (const merge::RowProblem& problem : batch.problems) {
    problems.push_back(
        {{"row", problem.row}, {"column", problem.column}, {"message", problem.message}});
  }
  return problems;
}

std::optional<Batch> batch_of(const httplib::Request& request, httplib::Response& response) {
  const json body = json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("form") || !body["form"].is_string() ||
      !body.contains("rows") || !body["rows"].is_string()) {
    refuse(response, 400, "the body is {\"form\": base64 of the form job, \"rows\": the rows}");
    return std::nullopt;
  }
  const auto job = unbase64(body["form"].get<std::string>());
  if (!job) {
    refuse(response, 400, "form is the job in base64");
    return std::nullopt;
  }
  std::string error;
  auto form = merge::read_form(*job, &error);
  if (!form) {
    refuse(response, 400, error);
    return std::nullopt;
  }
  auto table = merge::read_rows(body["rows"].get<std::string>(), &error);
  if (!table) {
    refuse(response, 400, error);
    return std::nullopt;
  }
  auto mapping = merge::map_columns(*form, *table, &error);
  if (!mapping) {
    refuse(response, 400, error);
    return std::nullopt;
  }
  Batch batch{std::move(*form), std::move(*table), std::move(*mapping), {}};
  batch.problems = merge::check_rows(batch.form, batch.table, batch.mapping);
  return batch;
}

}  // namespace

Studio::Studio(PrinterService& service, StudioOptions options)
    : service_(service), options_(std::move(options)) {}

bool Studio::takes_job(const std::string& path) {
  return path == "/api/preview" || path == "/api/studio/rows" || path == "/api/studio/print";
}

std::unique_ptr<preview::Printer> Studio::printer_for(const httplib::Request& request,
                                                      httplib::Response& response,
                                                      DrawRequest* draw) {
  const auto dpi = number_param(request, "dpi", options_.dpi, 203, 300);
  // A label is at most 32767 dots wide.
  const auto width = number_param(request, "width", options_.width, 0, 32767);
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
  draw->dpi = static_cast<int>(*dpi);
  draw->width = static_cast<int>(*width);
  draw->limits = options_.limits;
  auto printer = studio_printer(*draw);
  if (state == "stored" && !service_.copy_state_into(*printer, kStateWait)) {
    refuse(response, 503, "the printer is busy with a job: try again");
    return nullptr;
  }
  return printer;
}

void Studio::info(const httplib::Request&, httplib::Response& response) {
  send(response, 200,
       {{"dpi", options_.dpi},
        {"width", options_.width},
        {"max_body", options_.max_body},
        {"max_rows_drawn", options_.max_rows_drawn},
        {"printers", options_.printers}});
}

void Studio::preview(const httplib::Request& request, httplib::Response& response) {
  DrawingSlot slot(drawing_, options_.max_drawing);
  if (!slot.taken()) return refuse(response, 503, "the studio is drawing other jobs: try again");
  DrawRequest draw;
  std::unique_ptr<preview::Printer> printer = printer_for(request, response, &draw);
  if (!printer) return;
  send(response, 200, draw_job(*printer, request.body, draw));
}

void Studio::rows(const httplib::Request& request, httplib::Response& response) {
  DrawingSlot slot(drawing_, options_.max_drawing);
  if (!slot.taken()) return refuse(response, 503, "the studio is drawing other jobs: try again");
  DrawRequest draw;
  std::unique_ptr<preview::Printer> printer = printer_for(request, response, &draw);
  if (!printer) return;
  printer->set_element_log(false);  // a row's picture is all that is shown
  const auto from = number_param(request, "from", 0, 0, 1L << 30);
  const auto count =
      number_param(request, "count", 10, 1, static_cast<long>(options_.max_rows_drawn));
  if (!from || !count) {
    return refuse(
        response, 400,
        "from is a row's index from 0, count 1 to " + std::to_string(options_.max_rows_drawn));
  }
  const std::optional<Batch> batch = batch_of(request, response);
  if (!batch) return;
  std::size_t name_column = batch->table.columns.size();
  for (std::size_t c = 0; c < batch->table.columns.size(); ++c) {
    if (batch->table.columns[c] == request.get_param_value("name")) name_column = c;
  }
  json rows = json::array();
  merge::RowPreview preview(batch->form, std::move(printer));
  const std::size_t first = static_cast<std::size_t>(*from);
  const std::size_t last =
      std::min(batch->table.rows.size(), first + static_cast<std::size_t>(*count));
  // Each row is a job within the printer's bounds; the rows of one answer together stay within
  // one job's time, and those left are said to be not drawn.
  const auto started = std::chrono::steady_clock::now();
  std::size_t not_drawn = 0;
  for (std::size_t row = first; row < last; ++row) {
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >
        draw.limits.seconds) {
      not_drawn = last - row;
      break;
    }
    const merge::RowPreview::Row drawn =
        preview.draw(merge::row_values(batch->table, batch->mapping, row));
    json labels = json::array();
    for (const preview::PrintedLabel& label : drawn.labels) {
      std::vector<std::uint8_t> png;
      if (!preview::encode_png(label, &png)) {
        continue;
      }
      labels.push_back(
          {{"width", label.width},
           {"height", label.height},
           {"png", "data:image/png;base64," + base64(std::string(png.begin(), png.end()))}});
    }
    json diagnostics = json::array();
    for (const preview::Diagnostic& diagnostic : drawn.diagnostics) {
      diagnostics.push_back(diagnostic.message);
    }
    const std::string* name =
        name_column < batch->table.columns.size() ? batch->table.cell(row, name_column) : nullptr;
    rows.push_back({{"row", row + 1},
                    {"name", name ? json(*name) : json(nullptr)},
                    {"labels", labels},
                    {"diagnostics", diagnostics}});
  }
  send(response, 200,
       {{"form", batch->form.name},
        {"columns", batch->table.columns},
        {"mapping", mapping_json(*batch)},
        {"rows_total", batch->table.rows.size()},
        {"problems", problems_json(*batch)},
        {"rows", rows},
        {"rows_not_drawn", not_drawn}});
}

void Studio::print(const httplib::Request& request, httplib::Response& response) {
  const auto index =
      number_param(request, "printer", 0, 0, static_cast<long>(options_.printers.size()));
  if (!index) {
    return refuse(response, 400,
                  "printer is 0 for this printer, or 1 to " +
                      std::to_string(options_.printers.size()) +
                      " for those the command line names (--studio-printer)");
  }
  const std::optional<Batch> batch = batch_of(request, response);
  if (!batch) return;
  if (!batch->problems.empty()) {
    // Nothing half printed: no row is sent while any cannot be printed as written.
    return send(response, 422,
                {{"error", "nothing printed: rows cannot be printed as written"},
                 {"problems", problems_json(*batch)}});
  }
  std::string job = merge::batch_job(batch->form, batch->table, batch->mapping);
  const std::size_t bytes = job.size();
  json answer = {{"rows", batch->table.rows.size()}, {"bytes", bytes}};
  std::string error;
  if (*index == 0) {
    const unsigned id = service_.submit(std::move(job), "studio", &error);
    if (id == 0) return refuse(response, 503, error);
    answer["printer"] = "this printer";
    answer["job"] = id;
  } else {
    const std::string& name = options_.printers[static_cast<std::size_t>(*index - 1)];
    // The driver library serves one thread at a time; another batch waits for none of it.
    std::unique_lock<std::mutex> one_at_a_time(sending_, std::try_to_lock);
    if (!one_at_a_time.owns_lock()) {
      return refuse(response, 503, "the studio is sending another batch: try again");
    }
    if (!merge::print_batch(name, batch->form, batch->table, batch->mapping, &error)) {
      return refuse(response, 502, name + ": " + error);
    }
    answer["printer"] = name;
  }
  send(response, 200, answer);
}

}  // namespace velnor::virtual_printer
