#include "studio_draw.h"

#include <cmath>
#include <exception>

#include "preview/png_encode.h"

namespace velnor::virtual_printer {
namespace {

using nlohmann::json;

double millimetres(int dots, int dpi) { return std::round(dots * 254.0 / dpi) / 10.0; }

json label_of(int index) { return index < 0 ? json(nullptr) : json(index + 1); }
json line_of(unsigned line) { return line == 0 ? json(nullptr) : json(line); }

}  // namespace

std::string base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned group = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kDigits[(group >> shift) & 63]);
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned group = static_cast<unsigned char>(bytes[i]) << 16 |
                           (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
    out.push_back(kDigits[(group >> 18) & 63]);
    out.push_back(kDigits[(group >> 12) & 63]);
    out.push_back(two ? kDigits[(group >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::unique_ptr<preview::Printer> studio_printer(const DrawRequest& request) {
  auto printer = std::make_unique<preview::Printer>(request.dpi, request.width);
  printer->set_job_limits(request.limits);
  printer->set_output_budget(request.output_budget);
  printer->set_element_log(true);
  return printer;
}

json draw_job(preview::Printer& printer, const std::string& job, const DrawRequest& request) {
  json diagnostics = json::array();
  try {
    printer.feed(job.data(), job.size());
    printer.end_job();
  } catch (const std::exception& error) {
    diagnostics.push_back({{"line", nullptr},
                           {"byte", job.size()},
                           {"label", nullptr},
                           {"message", std::string("the printer failed: ") + error.what()}});
  }
  for (const preview::Diagnostic& diagnostic : printer.diagnostics()) {
    diagnostics.push_back({{"line", line_of(diagnostic.line)},
                           {"byte", diagnostic.offset},
                           {"label", label_of(diagnostic.label)},
                           {"message", diagnostic.message}});
  }
  json labels = json::array();
  const auto& printed = printer.labels();
  const std::size_t shown = std::min(printed.size(), request.max_labels);
  for (std::size_t i = 0; i < shown; ++i) {
    const preview::PrintedLabel& label = printed[i];
    std::vector<std::uint8_t> png;
    json picture = nullptr;
    if (preview::encode_png(label, &png)) {
      picture = "data:image/png;base64," + base64(std::string(png.begin(), png.end()));
    }
    labels.push_back({{"number", i + 1},
                      {"width", label.width},
                      {"height", label.height},
                      {"width_mm", millimetres(label.width, request.dpi)},
                      {"height_mm", millimetres(label.height, request.dpi)},
                      {"copies", label.copies},
                      {"png", picture}});
  }
  json elements = json::array();
  std::size_t elements_not_shown = printer.drawn_elements_not_kept();
  for (const preview::DrawnElement& element : printer.drawn_elements()) {
    if (static_cast<std::size_t>(element.label) >= shown ||
        elements.size() >= request.max_elements) {
      ++elements_not_shown;
      continue;
    }
    elements.push_back({{"line", line_of(element.line)},
                        {"byte", element.offset},
                        {"label", element.label + 1},
                        {"kind", element.kind},
                        {"x", element.x},
                        {"y", element.y},
                        {"width", element.width},
                        {"height", element.height}});
  }
  json actions = json::array();
  for (const preview::Action& action : printer.actions()) {
    actions.push_back({{"line", line_of(action.line)},
                       {"label", label_of(action.label)},
                       {"command", action.command},
                       {"text", action.text}});
  }
  json answer = {{"dpi", printer.dpi()},
                 {"labels", labels},
                 {"labels_not_shown", printed.size() - shown},
                 {"diagnostics", diagnostics},
                 {"elements", elements},
                 {"elements_not_shown", elements_not_shown},
                 {"actions", actions}};
  printer.clear_output();
  return answer;
}

}  // namespace velnor::virtual_printer
