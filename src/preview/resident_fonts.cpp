// Resident font cells drawn from the compiled-in outline face through FreeType, once per process.
#include "preview/resident_fonts.h"

#include "preview/bitmap.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>

namespace velnor::preview {

namespace {

// In order of font 1 to 5, read by resident_cell at font - 1.
constexpr CellSize kCells203[5] = {{8, 12}, {10, 16}, {12, 20}, {14, 24}, {32, 48}};
constexpr CellSize kCells300[5] = {{12, 20}, {16, 28}, {20, 36}, {24, 44}, {48, 80}};

}  // namespace

// The face's bytes, compiled in by resident_fonts.cmake.
extern const unsigned char kResidentFace[];
extern const std::size_t kResidentFaceSize;

// Gives a size for whatever it is asked: font 0 counts as 1, font 9 as 5, and a dpi other than 300
// as 203. ResidentFont::get is stricter and returns null for these.
CellSize resident_cell(int dpi, int font) {
  const int index = std::clamp(font, 1, 5) - 1;
  return dpi == 300 ? kCells300[index] : kCells203[index];
}

// A friend of ResidentFont, so that it can fill the private cell and glyphs while others get a
// finished const font.
class ResidentFontLoader {
 public:
  static std::unique_ptr<ResidentFont> load(FT_Library library, int dpi, int font) {
    FT_Face face = nullptr;
    // FreeType reads the face from this memory without copying it, so the bytes must stay until
    // FT_Done_Face.
    if (FT_New_Memory_Face(library, kResidentFace, static_cast<FT_Long>(kResidentFaceSize), 0,
                           &face) != 0) {
      return nullptr;
    }
    auto loaded = std::make_unique<ResidentFont>();
    const CellSize cell = resident_cell(dpi, font);
    loaded->cell_ = cell;
    // The largest size whose line (ascent + descent) and advance leave a dot of spacing.
    const double line = static_cast<double>(face->ascender - face->descender) / face->units_per_EM;
    const double advance = static_cast<double>(face->max_advance_width) / face->units_per_EM;
    // The tighter of height and width decides. With a line of 1.2 em and an advance of 0.6 em, a
    // 10 by 16 cell allows min(15 / 1.2, 9 / 0.6) = 12.5 pixels.
    const double pixels = std::min((cell.height - 1) / line, (cell.width - 1) / advance);
    // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixels * 64), 72, 72);
    // Adding 32 before the shift rounds 1/64 pixels to the nearest whole one.
    const int ascent = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
    const int baseline = std::min(cell.height - 1, ascent);
    for (int byte = 0; byte < 256; ++byte) {
      Bitmap& glyph = loaded->glyphs_[byte];
      glyph = Bitmap(cell.width, cell.height);
      // Control bytes keep a blank cell, so they still take up a letter's width.
      if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) continue;
      unsigned long code = static_cast<unsigned long>(byte);
      if (font == 5 && byte >= 'a' && byte <= 'z') code = static_cast<unsigned long>(byte - 32);
      const FT_UInt index = FT_Get_Char_Index(face, code);
      if (index == 0) continue;
      if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      const int advance_dots = static_cast<int>((slot->advance.x + 32) >> 6);
      // With a cell of 10, an advance of 8 and a left bearing of 1, the glyph starts at (10 - 8) /
      // 2 + 1 = 2.
      const int left = (cell.width - advance_dots) / 2 + slot->bitmap_left;
      const int top = baseline - slot->bitmap_top;
      for (unsigned row = 0; row < bitmap.rows; ++row) {
        // Rows are stepped by pitch, not width, because FreeType pads them.
        const unsigned char* bits = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
        for (unsigned column = 0; column < bitmap.width; ++column) {
          if (!packed_dot(bits, column)) continue;
          const int x = left + static_cast<int>(column);
          const int y = top + static_cast<int>(row);
          // Dots outside the cell are dropped, which keeps the glyph writes within its own bitmap.
          if (x >= 0 && x < cell.width && y >= 0 && y < cell.height) glyph.set(x, y, 1);
        }
      }
    }
    FT_Done_Face(face);
    return loaded;
  }
};

const ResidentFont* ResidentFont::get(int dpi, int font) {
  if (font < 1 || font > 5 || (dpi != 203 && dpi != 300)) return nullptr;
  static std::mutex mutex;
  // Never destroyed: the library may be unloaded at process exit.
  static auto* fonts = new std::unique_ptr<ResidentFont>[10];
  static auto* tried = new bool[10]();
  // 203 dpi takes slots 0 to 4 and 300 dpi 5 to 9: font 2 at 300 dpi is slot 6.
  const int slot = (dpi == 300 ? 5 : 0) + font - 1;
  // Held through the loading, so a second thread waits for the finished font.
  std::lock_guard<std::mutex> lock(mutex);
  if (!tried[slot]) {
    // Set before loading, so a failure is not tried again and stays null for the process.
    tried[slot] = true;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0) {
      fonts[slot] = ResidentFontLoader::load(library, dpi, font);
      FT_Done_FreeType(library);
    }
  }
  return fonts[slot].get();
}

}  // namespace velnor::preview
