// The virtual printer mode of velnor-preview: raw TCP in, labels out on a page, in a JSON API
// and, when asked, in files. It runs until SIGINT or SIGTERM.
#ifndef VELNOR_TOOLS_PREVIEW_SERVE_MODE_H_
#define VELNOR_TOOLS_PREVIEW_SERVE_MODE_H_

#include <cstddef>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace velnor::virtual_printer {

struct ServeOptions {
  std::string listen = "127.0.0.1:9100";
  std::string http = "127.0.0.1:8631";  // "off": no page
  std::string out_dir;
  std::size_t max_job_bytes = std::size_t{64} << 20;
  double idle_timeout_seconds = 30;
  std::size_t max_connections = 16;
  std::size_t max_labels = 1000;
  std::size_t max_kept_bytes = std::size_t{256} << 20;
};

struct ServeFlags {
  CLI::Option* listen = nullptr;
  CLI::Option* http = nullptr;
  // The virtual printer runs when either was given.
  bool requested() const;
};

// Adds --listen, --http, --out and the bounds to the program's options.
ServeFlags add_serve_options(CLI::App& app, ServeOptions& options);

// Runs the virtual printer at dpi and width_dots (0: the default width) until a signal;
// the process's exit status: 0 after a clean stop, 2 when it could not start.
int run_serve_mode(const ServeOptions& options, int dpi, int width_dots);

}  // namespace velnor::virtual_printer

#endif  // VELNOR_TOOLS_PREVIEW_SERVE_MODE_H_
