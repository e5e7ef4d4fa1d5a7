// The studio's API on the virtual printer's page: drawing a job, drawing a form's rows, and
// printing a batch to this printer or to one the command line names. Drawing runs on a
// printer of its own under the printer's per-job bounds, a few at a time; the virtual
// printer's state is only ever copied from, and jobs reach it only through its queue.
#ifndef VELNOR_VIRTUAL_PRINTER_STUDIO_ROUTES_H_
#define VELNOR_VIRTUAL_PRINTER_STUDIO_ROUTES_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bounds.h"
#include "preview/printer.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace velnor::virtual_printer {

class PrinterService;
struct DrawRequest;

struct StudioOptions {
  int dpi = 203;  // the virtual printer's, the default of a request
  int width = 0;  // likewise, 0: the resolution's default
  preview::JobLimits limits;
  // A request's body (a job, or a form with its rows), drawings running at once, rows drawn
  // by one request: the rows of bounds.h.
  VELNOR_VP_STUDIO_BOUNDS(VELNOR_VP_BOUND_FIELD, )
  // Printers beside this one that the page may print to, as the command line names them.
  std::vector<std::string> printers;
};

class Studio {
 public:
  Studio(PrinterService& service, StudioOptions options);
  const StudioOptions& options() const { return options_; }
  // Whether a request to path carries a job, and so may be as large as max_body.
  static bool takes_job(const std::string& path);

  // GET /api/studio: the printer's resolution and width, the largest body, the printers.
  void info(const httplib::Request& request, httplib::Response& response);
  // POST /api/preview?dpi=&width=&state=fresh|stored: the body is the job.
  void preview(const httplib::Request& request, httplib::Response& response);
  // POST /api/studio/rows?dpi=&width=&from=&count=&name=COLUMN: the body is
  // {"form": base64 of the form job, "rows": CSV or JSON lines}.
  void rows(const httplib::Request& request, httplib::Response& response);
  // POST /api/studio/print?printer=N: the same body; N 0 (or none) for this printer, else the
  // Nth printer of the command line.
  void print(const httplib::Request& request, httplib::Response& response);

 private:
  // A printer ready to draw the request on, or null, answered.
  std::unique_ptr<preview::Printer> printer_for(const httplib::Request& request,
                                                httplib::Response& response, DrawRequest* draw);

  PrinterService& service_;
  const StudioOptions options_;
  std::atomic<std::size_t> drawing_{0};
  // The driver library serves one thread at a time.
  std::mutex sending_;
};

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_STUDIO_ROUTES_H_
