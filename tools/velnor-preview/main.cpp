// velnor-preview: renders a job in the printer's command language to PNG images.
//   velnor-preview JOB.prn [-o label.png] [--dpi 203|300] [--width DOTS] [--log]
// Other modes (a virtual printer listening for jobs) add their options beside render mode's
// and are chosen here.
#include <CLI/CLI.hpp>

#include "render_mode.h"

int main(int argc, char** argv) {
  CLI::App app{"Renders labels in the printer's command language to PNG images"};
  velnor::tools::RenderOptions render;
  velnor::tools::add_render_options(app, render);
  CLI11_PARSE(app, argc, argv);
  if (render.job.empty()) {
    std::cerr << app.help();
    return 2;
  }
  return velnor::tools::run_render(render);
}
