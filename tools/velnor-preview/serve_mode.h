// The virtual printer mode of velnor-preview: its command-line options and its life as a
// process, running until SIGINT or SIGTERM. The printer itself is the virtual printer library.
#ifndef VELNOR_TOOLS_PREVIEW_SERVE_MODE_H_
#define VELNOR_TOOLS_PREVIEW_SERVE_MODE_H_

#include "server.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace velnor::tools {

// What the options set.
struct ServeArguments {
  virtual_printer::ServeOptions options;
  CLI::Option* listen = nullptr;
  CLI::Option* http = nullptr;
  // The studio alone: the page and its printer, no raw TCP port.
  bool studio = false;
  // The virtual printer runs when any of the three was given.
  bool requested() const;
};

// Adds --listen, --http, --out and every bound to the program's options.
void add_serve_options(CLI::App& app, ServeArguments& arguments);

// Runs the virtual printer at dpi and width_dots (0: the default width), each job within
// job_limits (the render mode's flags), until a signal; the process's exit status: 0 after a
// clean stop, 2 when it could not start.
int run_serve_mode(ServeArguments arguments, int dpi, int width_dots,
                   const preview::JobLimits& job_limits);

}  // namespace velnor::tools

#endif  // VELNOR_TOOLS_PREVIEW_SERVE_MODE_H_
