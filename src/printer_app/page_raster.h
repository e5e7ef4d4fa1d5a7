// A page's raster against its label: where the page goes on the label (turned, scaled and
// placed as "orientation-requested" and "print-scaling" say), and each raster line as a row of
// black dots. Kept apart from PAPPL's callbacks so that placement and dithering are tested on
// their own.
#ifndef VELNOR_PRINTER_APP_PAGE_RASTER_H_
#define VELNOR_PRINTER_APP_PAGE_RASTER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace velnor::printer_app {

// How the raster's samples read.
enum class Samples {
  kBlack1,  // 1 bit a dot, 1 = black
  kGray8,   // 8 bits, 0 = black (sgray, the IPP Everywhere gray)
  kBlack8,  // 8 bits, 255 = black (the "black" colour space)
};

struct PageRaster {
  int width = 0;   // samples of one raster line
  int height = 0;  // raster lines
  int x_dpi = 0;   // the raster's resolution (0: the printer's)
  int y_dpi = 0;
  Samples samples = Samples::kGray8;
};

// "print-scaling" (PWG 5100.13).
enum class Scaling { kAuto, kAutoFit, kFit, kFill, kNone };

// "orientation-requested": how the page is turned before it is placed.
enum class Turn {
  kNone,   // portrait
  kLeft,   // landscape: a quarter turn counter-clockwise
  kRight,  // reverse landscape: a quarter turn clockwise
  kHalf,   // reverse portrait
};

// The label: its dots, its resolution, and whether its media has no margins (where "auto"
// fills rather than fits a page that is too large).
struct Label {
  int width = 0;
  int height = 0;
  int x_dpi = 0;
  int y_dpi = 0;
  bool borderless = false;
};

// Where the turned page lands on the label, in label dots: its box may reach past the label
// (then the page is cut), and each dot of the box takes the nearest sample of the page.
struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  Turn turn = Turn::kNone;
  int turned_width = 0;  // the page's samples across and down once turned
  int turned_height = 0;
  bool refused = false;  // a page or a label of no dots
  bool cut = false;      // part of the page falls off the label
  std::string why;       // set when refused or cut

  // True when the page is the label, dot for dot: its lines can go to the printer as they come.
  bool dot_for_dot(const Label& label) const;
};

// The label's dots from the media size in hundredths of millimetres and the resolution.
int dots(int hundredths_mm, int dpi);

// Turns, scales and places the page on the label as the scaling mode says: "none" keeps the
// page's own size (its resolution against the label's), "fit" makes it as large as fits whole,
// "fill" as small as covers the label (cutting the rest), "auto-fit" fits a page that is too
// large and keeps one that fits, "auto" does the same but fills borderless media. The page is
// centred.
Placement place_page(const PageRaster& raster, const Label& label, Scaling scaling, Turn turn);

// The label's picture in eight-bit gray (0 = black), filled line by line from a page that is
// not the label dot for dot.
class LabelCanvas {
 public:
  LabelCanvas(const PageRaster& raster, const Label& label, const Placement& placement);

  // Takes the page's line y (raster.width samples as raster.samples say); lines beyond the
  // page's height are ignored.
  void add_line(int y, const unsigned char* line);

  // The label's row y, label.width samples of gray.
  const unsigned char* row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
  }

 private:
  PageRaster raster_;
  Turn turn_;
  int width_;
  int height_;
  std::vector<unsigned char> pixels_;
  std::vector<int> column_source_;   // per label column, the turned page's column (-1: none)
  std::vector<int> row_source_;      // per label row, the turned page's row (-1: none)
  std::vector<unsigned char> gray_;  // the line being taken, as gray
};

// One line as a row of label_width dots, (label_width + 7) / 8 bytes, 1 = black, most
// significant bit leftmost. Eight-bit samples are black where they are darker than the
// threshold of the 16-wide dither row (PAPPL's dither matrices, or one value for a threshold):
// pure white (255 in gray, 0 in black) is never black, whatever the matrix holds. Samples
// beyond label_width are not read, and dots beyond the line's width are white.
void black_row(const unsigned char* line, int line_width, Samples samples,
               const unsigned char (&dither_row)[16], int label_width, unsigned char* out);

}  // namespace velnor::printer_app

#endif  // VELNOR_PRINTER_APP_PAGE_RASTER_H_
