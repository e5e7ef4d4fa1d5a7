// The studio's drawing: a job drawn on a printer of its own, never on the virtual printer,
// answered as JSON with every label's picture, every diagnostic and the box each command line
// painted, so that a page can point from a dot to its line and back.
#ifndef VELNOR_VIRTUAL_PRINTER_STUDIO_DRAW_H_
#define VELNOR_VIRTUAL_PRINTER_STUDIO_DRAW_H_

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "preview/printer.h"

namespace velnor::virtual_printer {

struct DrawRequest {
  int dpi = 203;
  int width = 0;  // 0: the resolution's default
  preview::JobLimits limits;
  // Labels drawn at most, and the bytes all of them may keep: beyond, the rest are counted.
  std::size_t max_labels = 50;
  std::size_t output_budget = 64u << 20;
  // Drawn elements listed at most; the rest are counted.
  std::size_t max_elements = 20000;
};

// A printer ready to draw for req: fresh, with the element log on.
std::unique_ptr<preview::Printer> studio_printer(const DrawRequest& request);

// Feeds job to printer as one job and answers what it printed:
//   {"labels": [{"number", "width", "height", "width_mm", "height_mm", "copies", "png"}],
//    "labels_not_shown", "diagnostics": [{"line", "byte", "label", "message"}],
//    "elements": [{"line", "byte", "label", "kind", "x", "y", "width", "height"}],
//    "elements_not_shown", "actions": [{"line", "label", "command", "text"}]}
// with each PNG inline as a data: URL; lines and labels count from 1, label null for none.
nlohmann::json draw_job(preview::Printer& printer, const std::string& job,
                        const DrawRequest& request);

// RFC 4648 base64, as a data: URL carries it.
std::string base64(const std::string& bytes);

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_STUDIO_DRAW_H_
