// Drawing the shapes: texts in resident font cells, symbols through zint, lines, boxes,
// diagonals and images, each clipped to the label and counted against the job.
#include "preview/shapes.h"

#include <algorithm>
#include <cstdlib>

#include "preview/limits.h"
#include "preview/resident_fonts.h"

namespace velnor::preview {

namespace {

// The font of a barcode's human-readable line.
constexpr int kReadableFont = 2;

// What one draw painted, for the report of an element off the label.
struct Drawn {
  // Points to a string literal in each draw_shape, so it needs no owner.
  const char* what;
  bool placed = false;  // false: nothing of it to place
  Rect bounds;
};

// Lays out unscaled cells in a row, as wide as the text has bytes. With no font the image is
// returned at full size without glyphs, so a symbol's readable line keeps its space.
Bitmap text_image(std::string_view text, int font, int dpi) {
  const ResidentFont* resident = ResidentFont::get(dpi, font);
  const CellSize cell = resident_cell(dpi, font);
  Bitmap image(cell.width * static_cast<int>(text.size()), cell.height);
  if (resident == nullptr) return image;
  // Every glyph is one cell, so its rows copy whole.
  const std::size_t cell_width = static_cast<std::size_t>(cell.width);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Bitmap& glyph = resident->glyph(static_cast<unsigned char>(text[i]));
    // The copy counts on the glyph and the image having the same height and one pixel entry a dot.
    // At a cell width of 10, row 2 of letter 3 in a 5-letter text starts at 2 * 50 + 30 = 130.
    for (int y = 0; y < cell.height; ++y) {
      std::copy_n(
          glyph.pixels.begin() + static_cast<std::ptrdiff_t>(y * cell_width), cell_width,
          image.pixels.begin() + static_cast<std::ptrdiff_t>(y * image.width + i * cell_width));
    }
  }
  return image;
}

// The outlined box, border 2, where a symbol that could not be drawn would stand; never wider
// or taller than a label can be.
void draw_outline(DrawContext& context, int x, int y, int rotation, long long w, long long h) {
  constexpr int t = 2;
  w = std::min<long long>(w, kMaxHeight);
  h = std::min<long long>(h, kMaxHeight);
  for (const Rect& side :
       {Rect{0, 0, w, t}, Rect{0, h - t, w, t}, Rect{0, 0, t, h}, Rect{w - t, 0, t, h}}) {
    context.fill(turned_rect(x, y, rotation, side.x, side.y, side.width, side.height), Ink::kBlack);
  }
}

// One draw_shape overload stands for each shape type, and draw picks it through std::visit. This
// one paints the ground, then the letters, and returns the bounds of the whole field, which draw
// compares with the label.
Drawn draw_shape(const TextShape& text, const Place& place, DrawContext& context) {
  const std::string value = context.field_text(text.field, place);
  const ResidentFont* font = ResidentFont::get(context.dpi(), text.font);
  const CellSize cell = resident_cell(context.dpi(), text.font);
  const long long step = static_cast<long long>(cell.width) * text.scale_x;
  const long long length = step * static_cast<long long>(value.size());
  const long long tall = static_cast<long long>(cell.height) * text.scale_y;
  // Drawing goes on without the font: a reverse text still paints its ground, and the bounds are
  // still returned because they rest on the cell size alone.
  if (font == nullptr) {
    context.diagnose(place, "resident font unavailable (DejaVu Sans Mono not found)");
  }
  if (text.reverse) {
    // Painted before the letters, which are then cut out of it in white. The ground and the
    // letters are both charged to the budget.
    context.fill(turned_rect(text.x, text.y, text.rotation, 0, 0, length, tall), Ink::kBlack);
  }
  if (font != nullptr) {
    // A few dozen letters an image: one blit for a whole field, not one a letter, and a long
    // field never builds a large image.
    constexpr std::size_t kLettersAnImage = 64;
    const std::string_view letters = value;
    // The last piece holds what is left: 70 letters make one of 64 and one of 6, the second
    // starting 64 steps along. An empty text does not enter the loop.
    for (std::size_t i = 0; i < letters.size(); i += kLettersAnImage) {
      const std::size_t count = std::min(kLettersAnImage, letters.size() - i);
      const long long u = step * static_cast<long long>(i);
      const long long piece = step * static_cast<long long>(count);
      // The touch test is made on the turned and scaled piece, so a long field that runs off the
      // label builds images only for the pieces that reach it.
      if (!context.canvas().touches(
              turned_rect(text.x, text.y, text.rotation, u, 0, piece, tall))) {
        continue;  // not worth building the image
      }
      context.blit(text_image(letters.substr(i, count), text.font, context.dpi()), text.x, text.y,
                   text.rotation, u, 0, text.scale_x, text.scale_y,
                   text.reverse ? Ink::kWhite : Ink::kBlack);
    }
  }
  return {"text", !value.empty(), turned_rect(text.x, text.y, text.rotation, 0, 0, length, tall)};
}

Drawn draw_shape(const BarcodeShape& code, const Place& place, DrawContext& context) {
  const std::string data = context.field_text(code.field, place);
  const int dpi = context.dpi();
  const TextRenderer readable = [dpi](std::string_view line) {
    return text_image(line, kReadableFont, dpi);
  };
  const SymbolResult result = draw_barcode(code.type, code.narrow, code.wide, code.height,
                                           code.readable, data, dpi, readable);
  const Bitmap& image = result.image;
  if (result.ok && image.width > 0 && image.height > 0) {
    context.blit(image, code.x, code.y, code.rotation, 0, 0, 1, 1, Ink::kBlack);
    return {"barcode", true,
            turned_rect(code.x, code.y, code.rotation, 0, 0, image.width, image.height)};
  }
  // Never a silent gap: an outlined box about where the symbol would be.
  context.diagnose(place, "barcode " + shown(code.type) + " \"" + shown(data) + "\": " +
                              (result.error.empty() ? std::string("no image") : result.error));
  draw_outline(context, code.x, code.y, code.rotation,
               std::clamp<long long>(code.narrow, 1, kMaxSide) * 11 *
                   (static_cast<long long>(std::min<std::size_t>(data.size(), 1 << 20)) + 3),
               std::max(code.height, 8));
  return {"barcode", false, {}};
}

// The data is fixed when the element is made: unlike text and barcodes it does not go through
// field_text, so variables and counters play no part.
Drawn draw_shape(const Pdf417Shape& pdf, const Place& place, DrawContext& context) {
  const SymbolResult result = draw_pdf417(pdf.params, pdf.data);
  const Bitmap& image = result.image;
  if (result.ok && image.width > 0 && image.height > 0) {
    context.blit(image, pdf.x, pdf.y, pdf.rotation, 0, 0, 1, 1, Ink::kBlack);
    // The symbol drawing refuses a symbol that does not fit its width and height.
    return {"PDF417 symbol", true,
            turned_rect(pdf.x, pdf.y, pdf.rotation, 0, 0, image.width, image.height)};
  }
  context.diagnose(place, "PDF417 \"" + shown(pdf.data) + "\": " +
                              (result.error.empty() ? std::string("no image") : result.error));
  draw_outline(context, pdf.x, pdf.y, pdf.rotation, std::max(pdf.params.width, 16),
               std::max(pdf.params.height, 16));
  return {"PDF417 symbol", false, {}};
}

Drawn draw_shape(const BarShape& bar, const Place&, DrawContext& context) {
  // The one shape that brings its own ink; the others choose theirs here.
  context.fill(bar.rect, bar.ink);
  return {"line", true, bar.rect};
}

// The corners may come in either order. The end coordinates are exclusive, so x 20 to 50 is 30
// dots wide, and equal coordinates still give 1.
Drawn draw_shape(const BoxShape& box, const Place&, DrawContext& context) {
  // The box spans x..end x and y..end y, its border drawn inward.
  const long long x0 = std::min(box.x, box.end_x);
  const long long y0 = std::min(box.y, box.end_y);
  const long long w = std::max<long long>(std::abs(static_cast<long long>(box.end_x) - box.x), 1);
  const long long h = std::max<long long>(std::abs(static_cast<long long>(box.end_y) - box.y), 1);
  const long long t = std::min<long long>(box.thickness, std::max(w, h));
  // The horizontal sides are limited by the height and the vertical ones by the width, so a thick
  // border fills a small box but does not leave it. For 40 by 6 with thickness 10, across is 6 and
  // down is 10.
  const long long across = std::min(t, h);
  const long long down = std::min(t, w);
  for (const Rect& side : {Rect{x0, y0, w, across}, Rect{x0, y0 + h - across, w, across},
                           Rect{x0, y0, down, h}, Rect{x0 + w - down, y0, down, h}}) {
    context.fill(side, Ink::kBlack);
  }
  return {"box", true, Rect{x0, y0, w, h}};
}

// Walks the longer of the two axes and paints one run at each step, so that a line has no holes.
// The bounds include both end points and the thickness.
Drawn draw_shape(const DiagonalShape& line, const Place&, DrawContext& context) {
  // A flat line is a run of thickness dots down from the line at every column, a steep one
  // a run of thickness dots right of it at every row.
  const long long dx = static_cast<long long>(line.end_x) - line.x;
  const long long dy = static_cast<long long>(line.end_y) - line.y;
  const long long t = line.thickness;
  Rect bounds{std::min(line.x, line.end_x), std::min(line.y, line.end_y), std::abs(dx) + 1,
              std::abs(dy) + 1};
  const Canvas& canvas = context.canvas();
  if (std::abs(dx) >= std::abs(dy)) {
    // The runs hang down from the line, so the bounds grow below it by t - 1: thickness 1 adds
    // nothing, thickness 4 adds 3 rows.
    bounds.height += t - 1;
    // Clipping the walk to the canvas bounds the number of fill calls, and with it the budget
    // checks, by the label's width.
    const long long from = std::max<long long>(bounds.x, 0);
    const long long to = std::min<long long>(bounds.x + bounds.width, canvas.width());
    for (long long px = from; px < to; ++px) {
      const long long along = px - line.x;
      // With dx 0 this branch has dy 0 too, and the guard avoids a division by zero. Going down
      // from y 0 with dx 8 and dy 4, column 3 gives (24 + 8) / 16 = 2.
      const long long py = dx == 0 ? line.y : line.y + (2 * along * dy + dx) / (2 * dx);
      context.fill(Rect{px, py, 1, t}, Ink::kBlack);
    }
  } else {
    bounds.width += t - 1;
    const long long from = std::max<long long>(bounds.y, 0);
    const long long to = std::min<long long>(bounds.y + bounds.height, canvas.height());
    for (long long py = from; py < to; ++py) {
      const long long along = py - line.y;
      // dy cannot be 0 here, since this branch needs |dy| greater than |dx|, so no guard is
      // needed.
      const long long px = line.x + (2 * along * dx + dy) / (2 * dy);
      context.fill(Rect{px, py, t, 1}, Ink::kBlack);
    }
  }
  return {"diagonal line", true, bounds};
}

Drawn draw_shape(const ImageShape& picture, const Place&, DrawContext& context) {
  // The image pointer is followed without a test, so an ImageShape must hold an image. Pictures
  // are drawn unturned and at scale 1, which is why the bounds are simply its size.
  context.blit(*picture.image, picture.x, picture.y, 0, 0, 0, 1, 1, Ink::kBlack);
  return {"graphic", true, Rect{picture.x, picture.y, picture.image->width, picture.image->height}};
}

// Where an element lies against the label, for its report; null when wholly on it.
const char* off_label(const Rect& rect, int width, int height) {
  // Ending exactly on the edge is inside: x 790 with width 10 fits a label 800 wide, and x 800 is
  // wholly off it.
  const bool inside =
      rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= width && rect.y + rect.height <= height;
  if (inside) return nullptr;
  const bool outside =
      rect.x >= width || rect.y >= height || rect.x + rect.width <= 0 || rect.y + rect.height <= 0;
  return outside ? "wholly off the label" : "partly off the label";
}

// Counts the parts and their text by size, not capacity, so it is an estimate of the memory held.
std::size_t field_bytes(const std::vector<FieldPart>& field) {
  std::size_t bytes = field.size() * sizeof(FieldPart);
  for (const FieldPart& part : field) bytes += part.text.size();
  return bytes;
}

}  // namespace

std::size_t kept_bytes(const Element& element) {
  struct Extra {
    std::size_t operator()(const TextShape& text) const { return field_bytes(text.field); }
    std::size_t operator()(const BarcodeShape& code) const {
      return code.type.size() + field_bytes(code.field);
    }
    std::size_t operator()(const Pdf417Shape& pdf) const { return pdf.data.size(); }
    std::size_t operator()(const ImageShape& picture) const {
      return picture.own ? picture.image->pixels.size() : 0;
    }
    std::size_t operator()(const BarShape&) const { return 0; }
    std::size_t operator()(const BoxShape&) const { return 0; }
    std::size_t operator()(const DiagonalShape&) const { return 0; }
  };
  return sizeof(Element) + element.place.form.size() + std::visit(Extra{}, element.shape);
}

// An estimate of the effort of drawing an element once, made without drawing it. Painted area is
// not in it; DrawContext::spend charges that as it happens.
std::size_t drawing_work(const Element& element) {
  struct Work {
    static std::size_t of(const std::vector<FieldPart>& field) {
      std::size_t letters = 0;
      // The 40 lets a part without text of its own still count. A part of 10 letters and one with
      // none make 50 + 40 = 90, and the element 91.
      for (const FieldPart& part : field) letters += part.text.size() + 40;
      return letters;
    }
    std::size_t operator()(const TextShape& text) const { return of(text.field); }
    std::size_t operator()(const BarcodeShape& code) const { return of(code.field); }
    std::size_t operator()(const Pdf417Shape& pdf) const { return pdf.data.size(); }
    std::size_t operator()(const ImageShape&) const { return 0; }
    std::size_t operator()(const BarShape&) const { return 0; }
    std::size_t operator()(const BoxShape&) const { return 0; }
    std::size_t operator()(const DiagonalShape&) const { return 0; }
  };
  // The 1 keeps shapes without letters from being free, so a great many lines or boxes still add
  // up.
  return 1 + std::visit(Work{}, element.shape);
}

void DrawContext::spend(const Rect& rect) {
  const long long x0 = std::max(0LL, rect.x);
  const long long y0 = std::max(0LL, rect.y);
  const long long x1 = std::min<long long>(canvas_.width(), rect.x + rect.width);
  const long long y1 = std::min<long long>(canvas_.height(), rect.y + rect.height);
  budget_.check();
  if (x0 < x1 && y0 < y1 && tracked_ != nullptr) {
    Rect& box = *tracked_;
    if (box.width == 0) {
      box = {x0, y0, x1 - x0, y1 - y0};
    } else {
      const long long right = std::max(box.x + box.width, x1);
      const long long bottom = std::max(box.y + box.height, y1);
      box.x = std::min(box.x, x0);
      box.y = std::min(box.y, y0);
      box.width = right - box.x;
      box.height = bottom - box.y;
    }
  }
  if (x0 < x1 && y0 < y1) {
    budget_.spend(Budget::Kind::kDots, static_cast<std::uint64_t>((x1 - x0) * (y1 - y0)));
  }
}

// Charged before painting, so the budget is asked before the work is done.
void DrawContext::fill(const Rect& rect, Ink ink) {
  spend(rect);
  canvas_.fill(rect, ink);
}

void DrawContext::blit(const Bitmap& image, int x, int y, int rotation, long long u, long long v,
                       int scale_x, int scale_y, Ink ink) {
  // The charge is for the scaled and turned image: 10 by 16 at scale 2 by 3 is 20 by 48, or 960
  // dots. It covers the whole rectangle, blank dots too.
  spend(turned_rect(x, y, rotation, u, v, static_cast<long long>(image.width) * scale_x,
                    static_cast<long long>(image.height) * scale_y));
  canvas_.blit(image, x, y, rotation, u, v, scale_x, scale_y, ink);
}

const char* element_kind(const Element& element) {
  struct Kind {
    const char* operator()(const TextShape&) const { return "text"; }
    const char* operator()(const BarcodeShape&) const { return "barcode"; }
    const char* operator()(const Pdf417Shape&) const { return "pdf417"; }
    const char* operator()(const BarShape&) const { return "line"; }
    const char* operator()(const BoxShape&) const { return "box"; }
    const char* operator()(const DiagonalShape&) const { return "diagonal"; }
    const char* operator()(const ImageShape&) const { return "graphic"; }
  };
  return std::visit(Kind{}, element.shape);
}

// Paints one element and then reports it if it leaves the label. The report comes second because
// the bounds of texts and symbols are known only after drawing.
void draw(const Element& element, DrawContext& context) {
  const Drawn drawn = std::visit(
      [&](const auto& shape) { return draw_shape(shape, element.place, context); }, element.shape);
  // Covers an empty text and a symbol replaced by its outline, whose failure has been reported
  // already.
  if (!drawn.placed) return;
  const Canvas& canvas = context.canvas();
  if (const char* problem = off_label(drawn.bounds, canvas.width(), canvas.height())) {
    context.diagnose(element.place, std::string(drawn.what) + " " + problem);
  }
}

}  // namespace velnor::preview
