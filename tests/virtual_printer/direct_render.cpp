#include "direct_render.h"

#include <nlohmann/json.hpp>

#include "velnor_preview.h"

namespace velnor::testing {
namespace {

// The API shows bytes that are not UTF-8 as replacement characters.
std::string as_served(const char* text) {
  using nlohmann::json;
  return json::parse(json(text).dump(-1, ' ', false, json::error_handler_t::replace))
      .get<std::string>();
}

}  // namespace

std::vector<RenderedJob> render_directly(const std::vector<std::string>& jobs, int dpi) {
  std::vector<RenderedJob> rendered;
  VlnpPrinter* printer = vlnp_create(dpi, 0);
  for (const std::string& job : jobs) {
    vlnp_feed(printer, job.data(), job.size());
    vlnp_end_job(printer);
    RenderedJob result;
    for (std::size_t i = 0; i < vlnp_label_count(printer); ++i) {
      unsigned char* png = nullptr;
      std::size_t size = 0;
      if (vlnp_label_png(printer, i, &png, &size) != 0) continue;
      result.pngs.emplace_back(reinterpret_cast<const char*>(png), size);
      vlnp_free(png);
    }
    for (std::size_t i = 0; i < vlnp_diagnostic_count(printer); ++i) {
      VlnpDiagnostic diagnostic;
      if (vlnp_diagnostic(printer, i, &diagnostic) != 0) continue;
      result.diagnostics.push_back("line " + std::to_string(diagnostic.line) + ", byte " +
                                   std::to_string(diagnostic.offset) + ": " +
                                   as_served(diagnostic.message));
    }
    for (std::size_t i = 0; i < vlnp_action_count(printer); ++i) {
      VlnpAction action;
      if (vlnp_action(printer, i, &action) != 0) continue;
      result.actions.push_back("line " + std::to_string(action.line) + ": " +
                               as_served(action.command) + ": " + as_served(action.text));
    }
    vlnp_clear_output(printer);
    rendered.push_back(std::move(result));
  }
  vlnp_destroy(printer);
  return rendered;
}

}  // namespace velnor::testing
