// The studio's routes on the virtual printer's page: /studio and the API behind it. Drawing
// runs on a printer of its own under the printer's per-job bounds, a few at a time; the
// virtual printer's state is only ever copied from, and jobs reach it only through its queue.
#ifndef VELNOR_VIRTUAL_PRINTER_STUDIO_ROUTES_H_
#define VELNOR_VIRTUAL_PRINTER_STUDIO_ROUTES_H_

#include <cstddef>
#include <string>
#include <vector>

#include "preview/printer.h"

namespace httplib {
class Server;
}

namespace velnor::virtual_printer {

class PrinterService;

struct StudioOptions {
  int dpi = 203;  // the virtual printer's, the default of a request
  int width = 0;  // likewise, 0: the resolution's default
  preview::JobLimits limits;
  // A request's body: a job, or a form with its rows.
  std::size_t max_body = 4u << 20;
  // Drawings running at once; a request beyond is answered 503.
  int max_drawing = 2;
  // Printers beside this one that the page may print to, as the command line names them.
  std::vector<std::string> printers;
};

// Bodies of other requests stay within this.
constexpr std::size_t kSmallBody = 64 * 1024;

// Whether a request to path may carry a body of up to StudioOptions::max_body.
bool studio_takes_large_body(const std::string& path);

void add_studio_routes(httplib::Server& server, PrinterService& service,
                       const StudioOptions& options);

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_STUDIO_ROUTES_H_
