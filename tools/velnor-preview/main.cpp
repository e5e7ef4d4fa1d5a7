// velnor-preview: renders a job in the printer's command language to PNG images, or runs as a
// virtual network printer that shows every label it receives on a page.
//   velnor-preview JOB.prn [-o label.png] [--dpi 203|300] [--width DOTS] [--log]
//   velnor-preview --listen [[HOST:]PORT] [--http [HOST:]PORT|off] [--out DIR] [bounds]
//   velnor-preview --studio [--http [HOST:]PORT] [--studio-printer NAME]...
#include <CLI/CLI.hpp>

#include "render_mode.h"
#include "serve_mode.h"

int main(int argc, char** argv) {
  CLI::App app{
      "Renders labels in the printer's command language to PNG images, or plays a network label "
      "printer that shows every label it receives on a page"};
  velnor::tools::RenderOptions render;
  velnor::tools::add_render_options(app, render);
  velnor::tools::ServeArguments serve;
  velnor::tools::add_serve_options(app, serve);
  CLI11_PARSE(app, argc, argv);
  if (serve.requested()) {
    if (!render.job.empty()) {
      std::cerr << "velnor-preview: a job file or a virtual printer (--listen, --http), not both\n";
      return 2;
    }
    return velnor::tools::run_serve_mode(std::move(serve), render.dpi, render.width, render.limits);
  }
  if (render.job.empty()) {
    std::cerr << app.help();
    return 2;
  }
  return velnor::tools::run_render(render);
}
