// Render mode of velnor-preview: one job file in, one PNG per printed label out, diagnostics on
// stderr.
#ifndef VELNOR_TOOLS_PREVIEW_RENDER_MODE_H_
#define VELNOR_TOOLS_PREVIEW_RENDER_MODE_H_

#include <string>

#include "preview/printer.h"

namespace CLI {
class App;
}

namespace velnor::tools {

struct RenderOptions {
  std::string job;  // the job file
  std::string output = "label.png";
  int dpi = 203;
  int width = 0;  // 0: the printer's default
  bool log = false;
  preview::JobLimits limits;  // what the job may cost at most
};

// Adds the render mode's arguments to app.
void add_render_options(CLI::App& app, RenderOptions& options);

// Renders the job; returns the exit status: non-zero only when the job cannot be read (or a
// PNG cannot be written).
int run_render(const RenderOptions& options);

// The file of label index (0-based) of count: output itself for one label, else "name-N.ext".
std::string label_path(const std::string& output, std::size_t index, std::size_t count);

}  // namespace velnor::tools

#endif  // VELNOR_TOOLS_PREVIEW_RENDER_MODE_H_
