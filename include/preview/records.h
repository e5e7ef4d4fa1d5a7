// The plain values that pass between a printer and its caller: the labels it printed, what it
// reported, and what one job may cost. The front (printer.h) and the renderer's parts share them.
#ifndef VELNOR_PREVIEW_RECORDS_H_
#define VELNOR_PREVIEW_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velnor_preview.h"

namespace velnor::preview {

struct PrintedLabel {
  int width = 0;
  int height = 0;
  int stride = 0;  // (width + 7) / 8
  int copies = 1;
  unsigned job = 0;
  std::vector<std::uint8_t> bits;  // rows top first, most significant bit leftmost, 1 = black
};

struct Diagnostic {
  unsigned job = 0;
  std::uint64_t offset = 0;
  unsigned line = 0;
  int label = -1;
  std::string message;
};

// What one drawing command painted on one label: the job line that drew it and the box of the
// dots it covered there (clipped to the label, after the label's direction is applied).
struct DrawnElement {
  unsigned job = 0;
  unsigned line = 0;
  std::uint64_t offset = 0;  // of the line that drew it (a recalled form's: the recalling line)
  int label = 0;             // index into labels()
  const char* kind = "";     // text, barcode, pdf417, line, box, diagonal, graphic
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
// Drawn elements a printer keeps until its output is cleared; those past it are counted.
constexpr std::size_t kMaxDrawnElements = 100000;

struct Action {
  unsigned job = 0;
  unsigned line = 0;
  int label = -1;
  std::string command;
  std::string text;
};

// What one job may cost at most, one member a row of VLNP_JOB_LIMITS (velnor_preview.h), in its
// order and with its defaults. Reaching a bound stops that job with one diagnostic naming it;
// what was printed before stays, the rest of the job is read past, and the next job starts on a
// ready printer.
struct JobLimits {
#define VELNOR_PREVIEW_JOB_LIMIT(type, field, counter, value, ...) type field = value;
  VLNP_JOB_LIMITS(VELNOR_PREVIEW_JOB_LIMIT)
#undef VELNOR_PREVIEW_JOB_LIMIT
};

// Whether a bound may take value, by its type: a count any, a depth from 0, a time above 0
// (NaN fails the comparison too).
inline bool settable(unsigned long long) { return true; }
inline bool settable(int value) { return value >= 0; }
inline bool settable(double value) { return value > 0; }

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_RECORDS_H_
