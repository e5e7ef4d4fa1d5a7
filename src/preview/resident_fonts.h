// The printer's resident fonts 1 to 5: fixed cells, spacing included, at 203 and 300 dpi.
//
// The glyphs are drawn at first use from DejaVu Sans Mono (Debian's fonts-dejavu-core, a free
// font), compiled into the library so that every machine draws the same dots, through FreeType
// into each cell: monochrome hinted outlines, the advance centred in
// the cell, the baseline where the font's ascent puts it. No printer's own bitmaps are used, so
// a preview shows where text goes and how big it is, not the printer's exact letter shapes.
#ifndef VELNOR_PREVIEW_RESIDENT_FONTS_H_
#define VELNOR_PREVIEW_RESIDENT_FONTS_H_

#include <array>

#include "preview/bitmap.h"

namespace velnor::preview {

struct CellSize {
  int width;
  int height;
};

// The cell of resident font 1..5 at dpi 203 or 300.
CellSize resident_cell(int dpi, int font);

// One font's 256 glyph cells, indexed by the byte of the text (bytes from 0x80 up are taken
// as Latin-1). Font 5 has capital letters only: small letters draw as capitals.
class ResidentFont {
 public:
  const Bitmap& glyph(unsigned char byte) const { return glyphs_[byte]; }
  CellSize cell() const { return cell_; }

  // The font for dpi and font number, drawn on first use and kept for the process; null when
  // FreeType cannot load the face (the caller reports it).
  static const ResidentFont* get(int dpi, int font);

 private:
  CellSize cell_{};
  std::array<Bitmap, 256> glyphs_;
  friend class ResidentFontLoader;
};

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_RESIDENT_FONTS_H_
