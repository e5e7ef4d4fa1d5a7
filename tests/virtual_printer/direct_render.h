// What the preview library makes of jobs fed to it directly, one printer for all of them: the
// reference the virtual printer's network path must equal. The same is read back from a job of
// the JSON API in the same words, so the two compare whole.
#ifndef VELNOR_TESTS_VIRTUAL_PRINTER_DIRECT_RENDER_H_
#define VELNOR_TESTS_VIRTUAL_PRINTER_DIRECT_RENDER_H_

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velnor::testing {

struct RenderedJob {
  std::vector<std::string> pngs;
  // "line L, byte O, label K: message" (K "-" for none), in the order the printer reported
  // them, each message as the JSON API shows it.
  std::vector<std::string> diagnostics;
  // "line L, label K: command: text".
  std::vector<std::string> actions;
};

std::vector<RenderedJob> render_directly(const std::vector<std::string>& jobs, int dpi = 203);

// A job of /api/jobs in the same words; its diagnostics about the job as a whole (its bounds,
// without a line) are left out.
std::vector<std::string> served_diagnostics(const nlohmann::json& job);
std::vector<std::string> served_actions(const nlohmann::json& job);

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_VIRTUAL_PRINTER_DIRECT_RENDER_H_
