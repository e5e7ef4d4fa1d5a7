// The barcode and PDF417 symbols of the preview renderer: the printer's `B` and `b` lines drawn
// unrotated, one byte a dot, at the module widths the line asks for. zint encodes every
// symbology; this file only redraws zint's bar/space pattern in dots.
#ifndef VELNOR_PREVIEW_SYMBOLS_H_
#define VELNOR_PREVIEW_SYMBOLS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/bitmap.h"

namespace velnor::preview {

// ok false: error holds one English line saying why nothing was drawn.
struct SymbolResult {
  bool ok = false;
  Bitmap image;
  std::string error;
};

// Renders a line of human-readable text (the caller's resident font) as an image.
using TextRenderer = std::function<Bitmap(std::string_view text)>;

// Images larger than this a side, or than kMaxSymbolPixels in all, are refused.
inline constexpr int kMaxSymbolSide = 32767;
inline constexpr long long kMaxSymbolPixels = 64LL * 1024 * 1024;

// The unrotated symbol of a `B` line: bars of `height` dots starting at the image's left edge,
// the readable line under them when `readable` (drawn through `render_text`; none when it is
// empty), module widths honouring narrow/wide in dots.
SymbolResult draw_barcode(std::string_view type, int narrow, int wide, int height, bool readable,
                          std::string_view data, int dpi, const TextRenderer& render_text);

// The fields of a `b` line with the symbology letter P. width/height bound the symbol (0: no
// bound); max_rows/max_columns 0 leave the shape to the encoder.
struct Pdf417Params {
  int width = 0, height = 0, security = 0, compression = 0, module_width = 2, row_height = 6,
      max_rows = 0, max_columns = 0;
  bool truncated = false;
};

SymbolResult draw_pdf417(const Pdf417Params& params, std::string_view data);

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_SYMBOLS_H_
