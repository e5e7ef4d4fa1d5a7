/*
 * Feeds jobs straight to the preview library and writes down what comes out, then puts a job from
 * the JSON API into the same form, so that a test can compare the two with plain equality. Both
 * sides build their lines with the same two text functions, so a difference lies in the data and
 * not in the wording.
 */
#include "direct_render.h"

#include "velnor_preview.h"

namespace velnor::testing {
namespace {

using nlohmann::json;

// The API shows bytes that are not UTF-8 as replacement characters.
std::string as_served(const char* text) {
  // Dumping replaces each invalid sequence with U+FFFD, and parsing turns the escaped JSON back
  // into plain text. A lone byte 0xFF thus becomes the three bytes EF BF BD.
  return json::parse(json(text).dump(-1, ' ', false, json::error_handler_t::replace))
      .get<std::string>();
}

// The API's number is used as it is, while render_directly adds one to the library's index: its
// index 0 and the API's label 1 both read "1".
std::string label_text(const json& label) {
  return label.is_null() ? "-" : std::to_string(label.get<unsigned>());
}

std::string diagnostic_text(unsigned line, unsigned long long offset, const std::string& label,
                            const std::string& message) {
  return "line " + std::to_string(line) + ", byte " + std::to_string(offset) + ", label " + label +
         ": " + message;
}

std::string action_text(unsigned line, const std::string& label, const std::string& command,
                        const std::string& text) {
  return "line " + std::to_string(line) + ", label " + label + ": " + command + ": " + text;
}

}  // namespace

std::vector<RenderedJob> render_directly(const std::vector<std::string>& jobs, int dpi) {
  std::vector<RenderedJob> rendered;
  VlnpPrinter* printer = vlnp_create(dpi, 0);
  // The output is cleared after every job, so a label index counts within its job.
  const auto label = [](int index) { return index < 0 ? "-" : std::to_string(index + 1); };
  for (const std::string& job : jobs) {
    vlnp_feed(printer, job.data(), job.size());
    vlnp_end_job(printer);
    RenderedJob result;
    for (std::size_t i = 0; i < vlnp_label_count(printer); ++i) {
      unsigned char* png = nullptr;
      std::size_t size = 0;
      // An entry that cannot be read is left out, here and in the two loops below, so it shows up
      // as a shorter list in the comparison.
      if (vlnp_label_png(printer, i, &png, &size) != 0) continue;
      result.pngs.emplace_back(reinterpret_cast<const char*>(png), size);
      // The library allocated the picture, so it is freed through the library once its bytes are
      // copied.
      vlnp_free(png);
    }
    for (std::size_t i = 0; i < vlnp_diagnostic_count(printer); ++i) {
      VlnpDiagnostic diagnostic;
      if (vlnp_diagnostic(printer, i, &diagnostic) != 0) continue;
      result.diagnostics.push_back(diagnostic_text(diagnostic.line, diagnostic.offset,
                                                   label(diagnostic.label),
                                                   as_served(diagnostic.message)));
    }
    for (std::size_t i = 0; i < vlnp_action_count(printer); ++i) {
      VlnpAction action;
      if (vlnp_action(printer, i, &action) != 0) continue;
      result.actions.push_back(action_text(action.line, label(action.label),
                                           as_served(action.command), as_served(action.text)));
    }
    // Without this the next job's loops would report this job's labels, diagnostics and actions
    // again.
    vlnp_clear_output(printer);
    rendered.push_back(std::move(result));
  }
  vlnp_destroy(printer);
  return rendered;
}

std::vector<std::string> served_diagnostics(const json& job) {
  std::vector<std::string> diagnostics;
  for (const json& diagnostic : job["diagnostics"]) {
    // Converting a null line to a number would throw.
    if (diagnostic["line"].is_null()) continue;
    diagnostics.push_back(diagnostic_text(diagnostic["line"], diagnostic["offset"],
                                          label_text(diagnostic["label"]), diagnostic["message"]));
  }
  return diagnostics;
}

// Unlike the diagnostics, no action is skipped: each needs a numeric line, while its label may be
// null.
std::vector<std::string> served_actions(const json& job) {
  std::vector<std::string> actions;
  for (const json& action : job["actions"]) {
    actions.push_back(action_text(action["line"], label_text(action["label"]), action["command"],
                                  action["text"]));
  }
  return actions;
}

}  // namespace velnor::testing
