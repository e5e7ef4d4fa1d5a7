// A page's raster against its label: which part of it is printed, and each raster line as a
// row of black dots. Kept apart from PAPPL's callbacks so that the clipping and the dithering
// are tested on their own.
#ifndef VELNOR_PRINTER_APP_PAGE_RASTER_H_
#define VELNOR_PRINTER_APP_PAGE_RASTER_H_

#include <cstdint>
#include <string>

namespace velnor::printer_app {

// How the raster's samples read.
enum class Samples {
  kBlack1,  // 1 bit a dot, 1 = black
  kGray8,   // 8 bits, 0 = black (sgray, the IPP Everywhere gray)
  kBlack8,  // 8 bits, 255 = black (the "black" colour space)
};

struct PageRaster {
  int width = 0;   // dots of one raster line
  int height = 0;  // raster lines
  Samples samples = Samples::kGray8;
};

struct PageFit {
  int width = 0;   // dots printed across: the label's, of which the raster fills min(both)
  int height = 0;  // rows printed: the label's
  bool clipped = false;
  std::string why;  // set when clipped or refused
  bool refused = false;
};

// The label's dots from the media size in hundredths of millimetres and the resolution.
int dots(int hundredths_mm, int dpi);

// The part of the raster that goes on a label of label_width × label_height dots: a raster
// larger than the label is clipped to it (its right and bottom are lost), and one of no dots
// or a label of no dots is refused.
PageFit fit_page(const PageRaster& raster, int label_width, int label_height);

// One raster line as a row of label_width dots, (label_width + 7) / 8 bytes, 1 = black, most
// significant bit leftmost. Eight-bit samples are black where they are darker than the
// threshold of the 16-wide dither row (PAPPL's dither matrices, or one value for a threshold);
// samples beyond label_width are not read, and dots beyond the raster's width are white.
void black_row(const unsigned char* line, const PageRaster& raster,
               const unsigned char (&dither_row)[16], int label_width, unsigned char* out);

}  // namespace velnor::printer_app

#endif  // VELNOR_PRINTER_APP_PAGE_RASTER_H_
