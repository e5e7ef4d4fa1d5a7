// A font of the Linux text device made real: a FreeType face at the size CreateFontA's height
// and width ask for, with the cell metrics GDI reports, and the drawing of a line of text into a
// monochrome bitmap, turned in quarter turns about the cell's top-left corner.
#ifndef VELNOR_PLATFORM_POSIX_RASTER_FONT_H_
#define VELNOR_PLATFORM_POSIX_RASTER_FONT_H_

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/posix/font_library.h"
#include "platform/posix/mono_bitmap.h"

namespace velnor::platform::posix {

// What CreateFontA was given, as the device keeps it.
struct FontShape {
  bool has_face = false;
  std::string face;
  int height = 0;      // < 0: em height; > 0: cell height (ascent + descent); 0: default
  int width = 0;       // 0: the face's own aspect; else the average character width
  int escapement = 0;  // tenths of a degree, counter-clockwise
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;

  bool operator==(const FontShape& other) const {
    return has_face == other.has_face && face == other.face && height == other.height &&
           width == other.width && escapement == other.escapement && weight == other.weight &&
           italic == other.italic && underline == other.underline && strikeout == other.strikeout;
  }
};

class RasterFont {
 public:
  // The device's resolution: sizes given in points (only the default size) are turned into
  // pixels at 203 dots per inch, a thermal label printer's.
  static constexpr int kDotsPerInch = 203;
  // The em height of a font created with height 0: 12 points.
  static constexpr int kDefaultEm = (12 * kDotsPerInch + 36) / 72;
  // The largest em in pixels a font may have (about half a metre at 203 dpi).
  static constexpr int kMaxEm = 4096;

  // Null when no font can be opened at all or the size is beyond kMaxEm.
  static std::unique_ptr<RasterFont> create(FontLibrary& library, const FontShape& shape);
  ~RasterFont();
  RasterFont(const RasterFont&) = delete;
  RasterFont& operator=(const RasterFont&) = delete;

  int ascent() const { return ascent_; }
  int cell_height() const { return ascent_ + descent_; }
  const FontMatch& match() const { return match_; }
  const FontShape& shape() const { return shape_; }

  // The text's advance width in pixels, without kerning, from the glyphs' advances alone
  // (nothing is rendered). False when it exceeds an int.
  bool measure(const std::u32string& text, int* width);

  // Draws the text as TextOutA does: the cell's top-left corner at (x, y), the cell filled
  // white, the glyphs, underline and strikeout black, all turned counter-clockwise by the
  // escapement in the nearest quarter turn (the only turns the library asks for).
  void draw(MonoBitmap& bitmap, int x, int y, const std::u32string& text);

 private:
  struct Glyph {
    bool rendered = false;  // false: only the advance is known
    int advance = 0;        // pixels
    int left = 0;           // from the pen to the glyph image's left edge
    int top = 0;            // from the baseline up to the image's top line
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> bits;  // rows of (width + 7) / 8 bytes, 1 = ink
  };
  struct Line {
    int top;  // from the cell's top
    int thickness;
  };
  class Turn;

  RasterFont(FontMatch match, FT_Size size, const FontShape& shape);
  // The glyph with its advance, and with its image when rendered is asked for. A reference
  // holds only until the next call: the cache may be emptied to stay within its budget.
  const Glyph& glyph(char32_t code_point, bool rendered);
  void load(char32_t code_point, bool render, Glyph* glyph);
  void blit(MonoBitmap& bitmap, const Turn& turn, long pen, const Glyph& shape) const;

  // Rendered glyphs are kept across calls: beyond this many bytes of images, the cache starts
  // again, so that a host drawing ever new characters at a large size cannot grow it without end.
  static constexpr std::size_t kGlyphBudget = std::size_t{4} << 20;

  FontMatch match_;
  FontShape shape_;
  FT_Size size_;
  int quarter_turns_;
  int ascent_ = 0;
  int descent_ = 0;
  bool underline_;
  bool strikeout_;
  Line underline_line_{0, 1};
  Line strikeout_line_{0, 1};
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::size_t glyph_bytes_ = 0;
};

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_RASTER_FONT_H_
