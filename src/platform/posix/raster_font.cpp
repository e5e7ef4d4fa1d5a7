#include "platform/posix/raster_font.h"

#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velnor::platform::posix {
namespace {

// The face's vertical metrics in font units, as GDI takes them for a TrueType font: the
// Windows ascent and descent of the OS/2 table, else the horizontal header's.
struct FaceMetrics {
  double units_per_em;
  double ascent;
  double descent;
  double average_width;
  double underline_position;  // centre of the stroke, up from the baseline
  double underline_thickness;
  double strikeout_top;  // up from the baseline
  double strikeout_thickness;
};

FaceMetrics face_metrics(FT_Face face) {
  FaceMetrics metrics{};
  metrics.units_per_em = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
  const double em = metrics.units_per_em;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    metrics.ascent = os2->usWinAscent;
    metrics.descent = os2->usWinDescent;
  } else if (face->ascender - face->descender > 0) {
    metrics.ascent = face->ascender;
    metrics.descent = -face->descender;
  } else {
    metrics.ascent = 0.8 * em;
    metrics.descent = 0.2 * em;
  }
  const bool has_os2 = os2 != nullptr && os2->version != 0xFFFF;
  metrics.average_width = has_os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : em / 2;
  metrics.underline_thickness = face->underline_thickness > 0 ? face->underline_thickness : em / 14;
  metrics.underline_position = face->underline_thickness > 0 ? face->underline_position : -em / 10;
  metrics.strikeout_thickness =
      has_os2 && os2->yStrikeoutSize > 0 ? os2->yStrikeoutSize : metrics.underline_thickness;
  metrics.strikeout_top = has_os2 && os2->yStrikeoutSize > 0 ? os2->yStrikeoutPosition : em / 4;
  return metrics;
}

long round_to_long(double value) { return std::lround(value); }

// The em in pixels for CreateFontA's height; 0 when beyond the limit.
long em_for_height(int height, const FaceMetrics& metrics) {
  long em;
  if (height < 0) {
    em = -static_cast<long>(height);
  } else if (height > 0) {
    em = round_to_long(height * metrics.units_per_em / (metrics.ascent + metrics.descent));
  } else {
    em = RasterFont::kDefaultEm;
  }
  em = std::max(em, 1L);
  return em > RasterFont::kMaxEm ? 0 : em;
}

// The horizontal em in pixels for CreateFontA's width; 0 when beyond the limit.
long em_for_width(int width, long em, const FaceMetrics& metrics) {
  if (width == 0) return em;
  const double average = std::fabs(static_cast<double>(width));
  const long x_em =
      std::max(round_to_long(average * metrics.units_per_em / metrics.average_width), 1L);
  return x_em > RasterFont::kMaxEm ? 0 : x_em;
}

int pixels(double units, long em, const FaceMetrics& metrics) {
  return static_cast<int>(round_to_long(units * em / metrics.units_per_em));
}

}  // namespace

// Where a point of the unturned cell lands in the bitmap: the cell pixel (a, b), a along the
// baseline and b down across it, for a cell whose top-left corner is at (x, y). Exact for every
// quarter turn, so turned renderings are each other's rotations pixel for pixel.
class RasterFont::Turn {
 public:
  Turn(int quarter_turns, int x, int y) : quarter_turns_(quarter_turns), x_(x), y_(y) {}

  int quarter_turns() const { return quarter_turns_; }
  long x() const { return x_; }
  long y() const { return y_; }

  void ink(MonoBitmap& bitmap, long a, long b) const {
    long px, py;
    switch (quarter_turns_) {
      case 1:
        px = x_ + b;
        py = y_ - 1 - a;
        break;
      case 2:
        px = x_ - 1 - a;
        py = y_ - 1 - b;
        break;
      case 3:
        px = x_ - 1 - b;
        py = y_ + a;
        break;
      default:
        px = x_ + a;
        py = y_ + b;
        break;
    }
    if (px < 0 || py < 0 || px >= bitmap.width() || py >= bitmap.height()) return;
    bitmap.ink(static_cast<int>(px), static_cast<int>(py));
  }

  // Fills the cell rectangle [a0, a1) × [b0, b1).
  void fill(MonoBitmap& bitmap, long a0, long a1, long b0, long b1, bool white) const {
    long x0, x1, y0, y1;
    switch (quarter_turns_) {
      case 1:
        x0 = x_ + b0;
        x1 = x_ + b1;
        y0 = y_ - a1;
        y1 = y_ - a0;
        break;
      case 2:
        x0 = x_ - a1;
        x1 = x_ - a0;
        y0 = y_ - b1;
        y1 = y_ - b0;
        break;
      case 3:
        x0 = x_ - b1;
        x1 = x_ - b0;
        y0 = y_ + a0;
        y1 = y_ + a1;
        break;
      default:
        x0 = x_ + a0;
        x1 = x_ + a1;
        y0 = y_ + b0;
        y1 = y_ + b1;
        break;
    }
    const long width = bitmap.width();
    x0 = std::clamp(x0, 0L, width);
    x1 = std::clamp(x1, 0L, width);
    y0 = std::max(y0, 0L);
    y1 = std::min(y1, static_cast<long>(bitmap.height()));
    for (long y = y0; y < y1; ++y) {
      bitmap.fill_span(static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1), white);
    }
  }

 private:
  int quarter_turns_;
  long x_;
  long y_;
};

std::unique_ptr<RasterFont> RasterFont::create(FontLibrary& library, const FontShape& shape) {
  std::optional<FontMatch> match =
      library.match(shape.has_face ? shape.face.c_str() : nullptr, shape.weight, shape.italic);
  if (!match) return nullptr;
  FT_Face face = match->face->get();
  const FaceMetrics metrics = face_metrics(face);
  const long em = em_for_height(shape.height, metrics);
  const long x_em = em > 0 ? em_for_width(shape.width, em, metrics) : 0;
  if (em == 0 || x_em == 0) return nullptr;
  FT_Size size = nullptr;
  if (FT_New_Size(face, &size) != 0) return nullptr;
  if (FT_Activate_Size(size) != 0 ||
      FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(x_em), static_cast<FT_UInt>(em)) != 0) {
    FT_Done_Size(size);
    return nullptr;
  }
  std::unique_ptr<RasterFont> font(new RasterFont(std::move(*match), size, shape));
  font->ascent_ = pixels(metrics.ascent, em, metrics);
  font->descent_ = pixels(metrics.descent, em, metrics);
  if (shape.height > 0) {
    // A cell height asked for is the cell height given.
    font->ascent_ = std::min(font->ascent_, shape.height);
    font->descent_ = shape.height - font->ascent_;
  }
  const int underline_thickness = std::max(pixels(metrics.underline_thickness, em, metrics), 1);
  font->underline_line_ = {
      font->ascent_ - pixels(metrics.underline_position, em, metrics) - underline_thickness / 2,
      underline_thickness};
  font->strikeout_line_ = {font->ascent_ - pixels(metrics.strikeout_top, em, metrics),
                           std::max(pixels(metrics.strikeout_thickness, em, metrics), 1)};
  return font;
}

RasterFont::RasterFont(FontMatch match, FT_Size size, const FontShape& shape)
    : match_(std::move(match)),
      shape_(shape),
      size_(size),
      quarter_turns_(((shape.escapement % 3600 + 3600) % 3600 + 450) / 900 % 4),
      underline_(shape.underline),
      strikeout_(shape.strikeout) {}

RasterFont::~RasterFont() { FT_Done_Size(size_); }

void RasterFont::load(char32_t code_point, bool render, Glyph* glyph) {
  FT_Face face = match_.face->get();
  FT_Activate_Size(size_);
  const FT_UInt index = FT_Get_Char_Index(face, code_point);  // 0: the face's missing glyph
  const bool synthetic = match_.embolden || match_.slant;
  FT_Int32 flags = FT_LOAD_TARGET_MONO;
  if (synthetic) flags |= FT_LOAD_NO_BITMAP;
  if (FT_Load_Glyph(face, index, flags) != 0) {
    glyph->rendered = render;  // a glyph that cannot be loaded draws as nothing
    return;
  }
  FT_GlyphSlot slot = face->glyph;
  if (match_.embolden) FT_GlyphSlot_Embolden(slot);
  if (match_.slant) FT_GlyphSlot_Oblique(slot);
  glyph->advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (!render) return;
  glyph->rendered = true;
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
    return;
  }
  const FT_Bitmap& image = slot->bitmap;
  if (image.pixel_mode != FT_PIXEL_MODE_MONO && image.pixel_mode != FT_PIXEL_MODE_GRAY) return;
  glyph->left = slot->bitmap_left;
  glyph->top = slot->bitmap_top;
  glyph->width = static_cast<int>(image.width);
  glyph->rows = static_cast<int>(image.rows);
  const std::size_t row_bytes = (image.width + 7) / 8;
  glyph->bits.assign(row_bytes * image.rows, 0);
  for (unsigned row = 0; row < image.rows; ++row) {
    const unsigned char* source =
        image.pitch >= 0
            ? image.buffer + static_cast<std::ptrdiff_t>(row) * image.pitch
            : image.buffer + static_cast<std::ptrdiff_t>(image.rows - 1 - row) * -image.pitch;
    std::uint8_t* target = glyph->bits.data() + row * row_bytes;
    if (image.pixel_mode == FT_PIXEL_MODE_MONO) {
      std::copy(source, source + row_bytes, target);
    } else {
      for (unsigned column = 0; column < image.width; ++column) {
        if (source[column] >= 128)
          target[column >> 3] |= static_cast<std::uint8_t>(0x80u >> (column & 7));
      }
    }
  }
}

const RasterFont::Glyph& RasterFont::glyph(char32_t code_point, bool rendered) {
  auto it = glyphs_.find(code_point);
  if (it != glyphs_.end() && (it->second.rendered || !rendered)) return it->second;
  if (glyph_bytes_ > kGlyphBudget) {
    glyphs_.clear();
    glyph_bytes_ = 0;
    it = glyphs_.end();
  }
  Glyph& glyph = it != glyphs_.end() ? it->second : glyphs_[code_point];
  load(code_point, rendered, &glyph);
  glyph_bytes_ += glyph.bits.size();
  return glyph;
}

bool RasterFont::measure(const std::u32string& text, int* width) {
  long long total = 0;
  for (char32_t code_point : text) {
    total += glyph(code_point, /*rendered=*/false).advance;
    if (total > std::numeric_limits<int>::max() || total < 0) return false;
  }
  *width = static_cast<int>(total);
  return true;
}

namespace {

// The byte with its bits in the opposite order: a half turn mirrors each line.
std::uint8_t reversed(std::uint8_t byte) {
  byte = static_cast<std::uint8_t>((byte & 0xF0u) >> 4 | (byte & 0x0Fu) << 4);
  byte = static_cast<std::uint8_t>((byte & 0xCCu) >> 2 | (byte & 0x33u) << 2);
  return static_cast<std::uint8_t>((byte & 0xAAu) >> 1 | (byte & 0x55u) << 1);
}

}  // namespace

// Unturned and half-turned text goes in by whole bytes, shifted into place, wherever the eight
// pixels of a glyph byte all lie inside the bitmap; the rest (edges, quarter turns) pixel by pixel.
void RasterFont::blit(MonoBitmap& bitmap, const Turn& turn, long pen, const Glyph& shape) const {
  const std::size_t row_bytes = static_cast<std::size_t>(shape.width + 7) / 8;
  const bool by_bytes = turn.quarter_turns() == 0 || turn.quarter_turns() == 2;
  const long width = bitmap.width();
  for (int row = 0; row < shape.rows; ++row) {
    const std::uint8_t* bits = shape.bits.data() + static_cast<std::size_t>(row) * row_bytes;
    const long b = static_cast<long>(ascent_) - shape.top + row;
    const long a0 = pen + shape.left;
    // The line of the bitmap this row lands on, and where its first pixel goes.
    const long py = turn.quarter_turns() == 0 ? turn.y() + b : turn.y() - 1 - b;
    const bool line_inside = py >= 0 && py < bitmap.height();
    std::uint8_t* line = line_inside
                             ? bitmap.bits().data() + static_cast<std::size_t>(py) * bitmap.stride()
                             : nullptr;
    for (std::size_t byte = 0; byte < row_bytes; ++byte) {
      if (bits[byte] == 0) continue;
      const long a = a0 + static_cast<long>(byte * 8);
      if (by_bytes && line_inside) {
        // The leftmost of the byte's eight pixels in the bitmap.
        const long px = turn.quarter_turns() == 0 ? turn.x() + a : turn.x() - 8 - a;
        if (px >= 0 && px + 8 <= width) {
          const std::uint8_t ink = turn.quarter_turns() == 0 ? bits[byte] : reversed(bits[byte]);
          const auto index = static_cast<std::size_t>(px >> 3);
          const int shift = static_cast<int>(px & 7);
          line[index] &= static_cast<std::uint8_t>(~(ink >> shift));
          if (shift != 0) line[index + 1] &= static_cast<std::uint8_t>(~(ink << (8 - shift)));
          continue;
        }
      }
      for (int bit = 0; bit < 8; ++bit) {
        if ((bits[byte] & (0x80u >> bit)) == 0) continue;
        turn.ink(bitmap, a + bit, b);
      }
    }
  }
}

void RasterFont::draw(MonoBitmap& bitmap, int x, int y, const std::u32string& text) {
  const Turn turn(quarter_turns_, x, y);
  long long extent = 0;
  for (char32_t code_point : text) extent += glyph(code_point, /*rendered=*/false).advance;
  const long cell_width = static_cast<long>(std::min<long long>(extent, 1L << 30));
  turn.fill(bitmap, 0, cell_width, 0, cell_height(), true);

  long pen = 0;
  for (char32_t code_point : text) {
    const Glyph& shape = glyph(code_point, /*rendered=*/true);
    blit(bitmap, turn, pen, shape);
    pen += shape.advance;
    if (pen > (1L << 30)) break;
  }

  // Lines run along the whole advance width, clipped to the cell like its background.
  auto line = [&](const Line& stroke) {
    const long top = std::max(stroke.top, 0);
    const long bottom = std::min(stroke.top + stroke.thickness, cell_height());
    if (top < bottom) turn.fill(bitmap, 0, cell_width, top, bottom, false);
  };
  if (underline_) line(underline_line_);
  if (strikeout_) line(strikeout_line_);
}

}  // namespace velnor::platform::posix
