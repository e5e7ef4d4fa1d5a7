// What the preview library makes of jobs fed to it directly, one printer for all of them: the
// reference the virtual printer's network path must equal.
#ifndef VELNOR_TESTS_VIRTUAL_PRINTER_DIRECT_RENDER_H_
#define VELNOR_TESTS_VIRTUAL_PRINTER_DIRECT_RENDER_H_

#include <string>
#include <vector>

namespace velnor::testing {

struct RenderedJob {
  std::vector<std::string> pngs;
  // "line L, byte O: message", in the order the printer reported them, each message as the
  // JSON API shows it.
  std::vector<std::string> diagnostics;
  // "line L: command: text".
  std::vector<std::string> actions;
};

std::vector<RenderedJob> render_directly(const std::vector<std::string>& jobs, int dpi = 203);

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_VIRTUAL_PRINTER_DIRECT_RENDER_H_
