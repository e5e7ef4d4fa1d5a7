// Printing: every element of the image buffer drawn on a fresh canvas per label, with the
// label's counter and variable values; the direction applied; counters advanced per label.
#include <algorithm>
#include <cstdio>

#include "preview/printer_state.h"
#include "preview/resident_fonts.h"

namespace velnor::preview {

namespace {

// The font of a barcode's human-readable line.
constexpr int kReadableFont = 2;
// Elements and letters drawn by one print command, at most: a bound on its time.
constexpr double kWorkBudget = 1 << 24;

// A value already as wide as the field, or justification N, comes back unchanged, so nothing is
// cut here. Codes other than L, C and N align to the right and fill with pad_left, the one case
// that uses it: "7" at width 4 with pad '0' becomes "0007".
std::string justified(const std::string& value, int width, char justification, char pad_left) {
  if (static_cast<int>(value.size()) >= width || justification == 'N') return value;
  // The return above has dealt with values at least as long as width, a negative width included,
  // so this unsigned subtraction cannot wrap.
  const std::size_t missing = static_cast<std::size_t>(width) - value.size();
  switch (justification) {
    case 'L':
      return value + std::string(missing, ' ');
    case 'C':
      // An odd space goes to the right: "ABC" at width 8 lacks 5, so 2 go before it and 3 after.
      return std::string(missing / 2, ' ') + value + std::string(missing - missing / 2, ' ');
    default:
      return std::string(missing, pad_left) + value;
  }
}

// True for digits and spaces with at least one digit among them. A sign, a letter or a blank value
// fails, and advance_counters then leaves the counter as it is.
bool is_number(const std::string& value) {
  return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == ' ';
  }) && value.find_first_not_of(' ') != std::string::npos;
}

// The outlined box, border 2, where a symbol that could not be drawn would stand.
void draw_outline(Canvas& canvas, int x, int y, int rotation, long long w, long long h) {
  constexpr int t = 2;
  // The sides are laid out unturned from 0, 0 and each is turned about x, y on its own. They
  // overlap at the corners, which does no harm in one ink.
  for (const Rect& side :
       {Rect{0, 0, w, t}, Rect{0, h - t, w, t}, Rect{0, 0, t, h}, Rect{w - t, 0, t, h}}) {
    canvas.fill(turned_rect(x, y, rotation, side.x, side.y, side.width, side.height), Ink::kBlack);
  }
}

// Where an element lies against the label, for its report.
void check_bounds(const Rect& rect, int width, int height, std::string* problem) {
  // Touching the edge still counts as inside: on a label 812 wide, x 800 with width 12 ends at 812
  // and passes, while width 13 is partly off.
  const bool inside =
      rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= width && rect.y + rect.height <= height;
  // The problem string stays untouched here, so draw sees it empty and reports nothing.
  if (inside) return;
  const bool outside =
      rect.x >= width || rect.y >= height || rect.x + rect.width <= 0 || rect.y + rect.height <= 0;
  *problem = outside ? "wholly off the label" : "partly off the label";
}

// Takes over the symbol's pixels without copying them, so the symbol must not be used for its
// image afterwards.
Bitmap from_symbol(SymbolImage&& symbol) {
  Bitmap image;
  image.width = symbol.width;
  image.height = symbol.height;
  image.pixels = std::move(symbol.pixels);
  // Dimensions that disagree with the pixel count give an empty bitmap. Its zero size sends draw
  // to the outlined box instead of a blit with wrong row offsets.
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
    image = Bitmap();
  }
  return image;
}

}  // namespace

// Sets the glyph cells side by side in one unscaled, unturned image; scale, rotation and ink are
// left to the blit. Without a font the image still has the size the text would take.
Bitmap PrinterState::text_image(std::string_view text, int font) const {
  const ResidentFont* resident = ResidentFont::get(dpi_, font);
  const CellSize cell = resident_cell(dpi_, font);
  Bitmap image(cell.width * static_cast<int>(text.size()), cell.height);
  if (resident == nullptr) return image;
  // Every glyph is one cell, so its rows copy whole.
  const std::size_t cell_width = static_cast<std::size_t>(cell.width);
  // Row y of letter i starts at y * image.width + i * cell_width. In font 2 at 203 dpi, "ABC" is
  // 30 by 16, so row 1 of the B starts at 30 + 10 = 40.
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    const Bitmap& glyph = resident->glyph(static_cast<unsigned char>(text[i]));
    for (int y = 0; y < cell.height; ++y) {
      std::copy_n(
          glyph.pixels.begin() + static_cast<std::ptrdiff_t>(y * cell_width), cell_width,
          image.pixels.begin() + static_cast<std::ptrdiff_t>(y * image.width + i * cell_width));
    }
  }
  return image;
}

// Joins the parts in order with the values they have now, so the same field gives new text once
// advance_counters has run. A variable or counter without a value adds nothing, and the other
// parts are still joined.
std::string PrinterState::field_text(const std::vector<FieldPart>& field, const Place& place,
                                     bool report, int label) {
  std::string text;
  for (const FieldPart& part : field) {
    if (part.kind == FieldPart::Kind::kText) {
      text += part.text;
    } else if (part.kind == FieldPart::Kind::kVariable) {
      // The index is used without a check, so a field must hold only indexes that exist in
      // variables_; the same goes for counters_ below.
      const Variable& variable = variables_[static_cast<std::size_t>(part.index)];
      if (!variable.has_value) {
        char message[64];
        std::snprintf(message, sizeof message, "variable V%02d has no value", part.index);
        if (report) report_at(place, label, message);
        continue;
      }
      // Cutting to the length before padding makes the result exactly that long, except with
      // justification N, where a short value stays short.
      text += justified(variable.value.substr(0, static_cast<std::size_t>(variable.length)),
                        variable.length, variable.justification, ' ');
    } else {
      const Counter& counter = counters_[static_cast<std::size_t>(part.index)];
      if (!counter.has_value) {
        char message[64];
        std::snprintf(message, sizeof message, "counter C%d has no value", part.index);
        if (report) report_at(place, label, message);
        continue;
      }
      // A counter value longer than its digits is not cut but printed whole. Padding with zeros on
      // the left restores the leading zeros that advance_counters drops.
      text += justified(counter.value, counter.digits, counter.justification, '0');
    }
  }
  return text;
}

// Draws one element by the type of its shape, then makes at most one report of its position. The
// report flag silences messages only: the dots, outlined boxes included, are the same with or
// without it.
void PrinterState::draw(const Element& element, Canvas& canvas, bool report, int label) {
  std::string problem;
  const char* what = "";
  if (const auto* text = std::get_if<TextShape>(&element.shape)) {
    what = "text";
    const std::string value = field_text(text->field, element.place, report, label);
    const ResidentFont* font = ResidentFont::get(dpi_, text->font);
    const CellSize cell = resident_cell(dpi_, text->font);
    // Dots from one letter to the next along the text. Font 1 at 203 dpi is 8 wide, so scale 2
    // gives a step of 16, and 5 letters a length of 80. The sums are in long long because long
    // texts at large scales can pass the range of int.
    const long long step = static_cast<long long>(cell.width) * text->scale_x;
    const long long length = step * static_cast<long long>(value.size());
    const long long tall = static_cast<long long>(cell.height) * text->scale_y;
    if (font == nullptr && report) {
      report_at(element.place, label, "resident font unavailable (DejaVu Sans Mono not found)");
    }
    // The black ground must come before the white letters or it would cover them. It does not need
    // the font, so without one a solid bar remains.
    if (text->reverse) {
      canvas.fill(turned_rect(text->x, text->y, text->rotation, 0, 0, length, tall), Ink::kBlack);
    }
    if (font != nullptr) {
      // A few dozen letters an image: one blit for a whole field, not one a letter, and a long
      // field never builds a large image.
      constexpr std::size_t kLettersAnImage = 64;
      const std::string_view letters = value;
      // 150 letters make pieces of 64, 64 and 22, starting at 0, 64 and 128 steps along the text.
      // The offset u is applied before the turn, so the pieces join up at any rotation.
      for (std::size_t i = 0; i < letters.size(); i += kLettersAnImage) {
        const std::size_t count = std::min(kLettersAnImage, letters.size() - i);
        const long long u = step * static_cast<long long>(i);
        const long long piece = step * static_cast<long long>(count);
        if (!canvas.touches(turned_rect(text->x, text->y, text->rotation, u, 0, piece, tall))) {
          continue;  // not worth building the image
        }
        canvas.blit(text_image(letters.substr(i, count), text->font), text->x, text->y,
                    text->rotation, u, 0, text->scale_x, text->scale_y,
                    text->reverse ? Ink::kWhite : Ink::kBlack);
      }
    }
    // An empty text has no length and paints nothing, so its position is not reported.
    if (!value.empty()) {
      check_bounds(turned_rect(text->x, text->y, text->rotation, 0, 0, length, tall),
                   canvas.width(), canvas.height(), &problem);
    }
  } else if (const auto* code = std::get_if<BarcodeShape>(&element.shape)) {
    what = "barcode";
    const std::string data = field_text(code->field, element.place, report, label);
    // Passed to the symbol drawing so that it can set the human-readable line in a resident font.
    // It holds this, so it must not outlive the call.
    const TextRenderer readable = [this](std::string_view line) {
      Bitmap image = text_image(line, kReadableFont);
      return SymbolImage{image.width, image.height, std::move(image.pixels)};
    };
    SymbolResult result = draw_barcode(code->type, code->narrow, code->wide, code->height,
                                       code->readable, data, dpi_, readable);
    // A failed result, mismatched pixels and a zero size all end as an empty bitmap and share the
    // outlined box below. Only the image is moved from, so the error text can still be read there.
    Bitmap image = result.ok ? from_symbol(std::move(result.image)) : Bitmap();
    if (image.width > 0 && image.height > 0) {
      canvas.blit(image, code->x, code->y, code->rotation, 0, 0, 1, 1, Ink::kBlack);
      check_bounds(turned_rect(code->x, code->y, code->rotation, 0, 0, image.width, image.height),
                   canvas.width(), canvas.height(), &problem);
    } else {
      // Never a silent gap: an outlined box about where the symbol would be.
      if (report) {
        report_at(element.place, label,
                  "barcode " + shown(code->type) + " \"" + shown(data) +
                      "\": " + (result.error.empty() ? std::string("no image") : result.error));
      }
      // The width is a guess from the data length: narrow 2 with 10 letters gives 2 * 11 * 13 =
      // 286 dots. The lower bounds of 1 and 8 keep the box visible when narrow or height is zero
      // or less.
      draw_outline(
          canvas, code->x, code->y, code->rotation,
          std::max<long long>(code->narrow, 1) * 11 * (static_cast<long long>(data.size()) + 3),
          std::max(code->height, 8));
    }
  } else if (const auto* pdf = std::get_if<Pdf417Shape>(&element.shape)) {
    what = "PDF417 symbol";
    SymbolResult result = draw_pdf417(pdf->params, pdf->data);
    Bitmap image = result.ok ? from_symbol(std::move(result.image)) : Bitmap();
    if (image.width > 0 && image.height > 0) {
      canvas.blit(image, pdf->x, pdf->y, pdf->rotation, 0, 0, 1, 1, Ink::kBlack);
      // The symbol drawing refuses a symbol that does not fit its width and height.
      check_bounds(turned_rect(pdf->x, pdf->y, pdf->rotation, 0, 0, image.width, image.height),
                   canvas.width(), canvas.height(), &problem);
    } else {
      if (report) {
        report_at(element.place, label,
                  "PDF417 \"" + shown(pdf->data) +
                      "\": " + (result.error.empty() ? std::string("no image") : result.error));
      }
      // At least 16 dots each way, so that a border of 2 still leaves an open box when the width
      // or height is unset.
      draw_outline(canvas, pdf->x, pdf->y, pdf->rotation, std::max(pdf->params.width, 16),
                   std::max(pdf->params.height, 16));
    }
  } else if (const auto* bar = std::get_if<BarShape>(&element.shape)) {
    what = "line";
    canvas.fill(bar->rect, bar->ink);
    check_bounds(bar->rect, canvas.width(), canvas.height(), &problem);
  } else if (const auto* box = std::get_if<BoxShape>(&element.shape)) {
    what = "box";
    // The box spans x..end x and y..end y, its border drawn inward.
    const long long x0 = std::min(box->x, box->end_x);
    // The smaller coordinate is taken as the start, so the two corners may be given in either
    // order.
    const long long y0 = std::min(box->y, box->end_y);
    // The end coordinate itself is not covered: x 10 to end x 110 is 100 dots, 10 to 109. Equal
    // coordinates still give 1 dot, and widening before the subtraction keeps distant ends from
    // overflowing int.
    const long long w =
        std::max<long long>(std::abs(static_cast<long long>(box->end_x) - box->x), 1);
    const long long h =
        std::max<long long>(std::abs(static_cast<long long>(box->end_y) - box->y), 1);
    const long long t = std::min<long long>(box->thickness, std::max(w, h));
    // Each side's thickness is held to the box, so no border reaches outside it. With w 100, h 1
    // and thickness 5, the top and bottom are 1 high, the left and right 5 wide, and the result is
    // a line of 100 by 1.
    for (const Rect& side :
         {Rect{x0, y0, w, std::min(t, h)}, Rect{x0, y0 + h - std::min(t, h), w, std::min(t, h)},
          Rect{x0, y0, std::min(t, w), h}, Rect{x0 + w - std::min(t, w), y0, std::min(t, w), h}}) {
      canvas.fill(side, Ink::kBlack);
    }
    check_bounds(Rect{x0, y0, w, h}, canvas.width(), canvas.height(), &problem);
  } else if (const auto* line = std::get_if<DiagonalShape>(&element.shape)) {
    what = "diagonal line";
    // A flat line is a run of thickness dots down from the line at every column, a steep one
    // a run of thickness dots right of it at every row.
    const long long dx = static_cast<long long>(line->end_x) - line->x;
    const long long dy = static_cast<long long>(line->end_y) - line->y;
    const long long t = line->thickness;
    // Both end points are part of the line, hence the + 1: x 10 to 20 covers 11 columns. This
    // differs from the box, whose end is left out.
    Rect bounds{std::min(line->x, line->end_x), std::min(line->y, line->end_y), std::abs(dx) + 1,
                std::abs(dy) + 1};
    // Stepping along the longer axis leaves no gaps between neighbouring runs. A line at exactly
    // 45 degrees counts as flat.
    if (std::abs(dx) >= std::abs(dy)) {
      bounds.height += t - 1;
      // Only columns on the canvas are walked, so a line reaching far off the label costs no more
      // than its width.
      const long long from = std::max<long long>(bounds.x, 0);
      const long long to = std::min<long long>(bounds.x + bounds.width, canvas.width());
      for (long long px = from; px < to; ++px) {
        const long long along = px - line->x;
        // dx can be 0 here only when dy is 0 too, a single point, and the test avoids dividing by
        // zero. Going down from y 0 with dx 10 and dy 4, column 3 gives (24 + 10) / 20 = 1.
        const long long py = dx == 0 ? line->y : line->y + (2 * along * dy + dx) / (2 * dx);
        canvas.fill(Rect{px, py, 1, t}, Ink::kBlack);
      }
    } else {
      bounds.width += t - 1;
      const long long from = std::max<long long>(bounds.y, 0);
      const long long to = std::min<long long>(bounds.y + bounds.height, canvas.height());
      for (long long py = from; py < to; ++py) {
        const long long along = py - line->y;
        const long long px = line->x + (2 * along * dx + dy) / (2 * dy);
        canvas.fill(Rect{px, py, t, 1}, Ink::kBlack);
      }
    }
    check_bounds(bounds, canvas.width(), canvas.height(), &problem);
  } else if (const auto* picture = std::get_if<ImageShape>(&element.shape)) {
    what = "graphic";
    canvas.blit(*picture->image, picture->x, picture->y, 0, 0, 0, 1, 1, Ink::kBlack);
    check_bounds(Rect{picture->x, picture->y, picture->image->width, picture->image->height},
                 canvas.width(), canvas.height(), &problem);
  }
  // check_bounds has left problem empty for an element wholly on the label and for a symbol
  // replaced by its outline.
  if (report && !problem.empty()) {
    report_at(element.place, label, std::string(what) + " " + problem);
  }
}

// Moves the counters on by one label. A counter that is undefined, without a value, with step 0 or
// not a number keeps its text exactly, spaces and zeros included.
void PrinterState::advance_counters() {
  for (Counter& counter : counters_) {
    if (!counter.defined || !counter.has_value || counter.step == 0) continue;
    if (!is_number(counter.value)) continue;
    long long value = std::stoll(counter.value.substr(counter.value.find_first_not_of(' ')));
    long long modulus = 1;
    // Stopping at 18 digits keeps the modulus at 10^18, which fits a signed 64-bit number; 10^19
    // would not.
    for (int i = 0; i < counter.digits && i < 18; ++i) modulus *= 10;
    // Within its digits, a counter wraps round as an odometer does.
    value = ((value + counter.step) % modulus + modulus) % modulus;
    // In C++ the remainder of a negative number is negative, so the modulus is added and taken
    // again: with 3 digits, 999 + 1 gives 0 and 0 - 1 gives 999. Leading zeros are lost here,
    // "009" becoming "10", and field_text pads again.
    counter.value = std::to_string(value);
  }
}

// Draws count labels one after another, each with the counter values of its turn. Copies are not
// drawn again: the number is kept on the label. A count of zero or less prints nothing.
void PrinterState::print_labels(long long count, int copies) {
  int height = height_;
  // Only the local height falls back to the width. height_ stays 0, so the next print reports it
  // again.
  if (height == 0) {
    height = width_;
    report(std::string("no label height set (Q): printed ") + std::to_string(height) +
           " dots high");
  }
  // Bytes of one label at one bit a dot, rows rounded up to whole bytes: a width of 812 takes 102
  // bytes a row.
  const std::size_t size = static_cast<std::size_t>((width_ + 7) / 8) * height;
  // The work of one label: its elements and the letters of its texts.
  std::size_t work = 1;
  for (const Element& element : elements_) {
    work += 1;
    if (const auto* text = std::get_if<TextShape>(&element.shape)) {
      for (const FieldPart& part : text->field) work += part.text.size() + 40;
    }
  }
  const int first = static_cast<int>(labels_.size());
  for (long long i = 0; i < count; ++i) {
    // Tested before drawing, so a dropped label costs no canvas and does not advance the counters.
    if (output_ + size > output_budget_) {
      report("the preview's label store is full: further labels are dropped");
      break;
    }
    // At i = 0 the product is 0, so the work budget lets the first label through. One text part of
    // 10 letters makes work 52, and printing stops after 322639 labels.
    if (static_cast<double>(work) * static_cast<double>(i) > kWorkBudget) {
      report(std::string("printing more than ") + std::to_string(i) +
             " of these labels exceeds the preview's work budget: the rest are dropped");
      break;
    }
    Canvas canvas(width_, height);
    const int index = static_cast<int>(labels_.size());
    // The elements are the same on each label, so only the first reports; otherwise one fault
    // would be repeated count times.
    for (const Element& element : elements_) draw(element, canvas, i == 0, index);
    // Turned after the last element, so elements are placed and checked in unturned coordinates.
    if (head_first_) canvas.turn_half();
    PrintedLabel label;
    label.width = width_;
    label.height = height;
    label.stride = canvas.stride();
    label.copies = copies;
    label.job = job_;
    // Moves the dots out of the canvas, so its stride is read before this and the canvas is not
    // used again.
    label.bits = std::move(canvas.bits());
    labels_.push_back(std::move(label));
    output_ += size;
    // After the drawing, so that the first label shows the starting value. The counters keep their
    // new values for the next print command.
    advance_counters();
  }
  // What was reported while the label was composed belongs to its first print.
  if (static_cast<int>(labels_.size()) > first) {
    for (std::size_t i = unplaced_diagnostics_; i < diagnostics_.size(); ++i) {
      if (diagnostics_[i].label < 0) diagnostics_[i].label = first;
    }
  }
  // Moved past the end in either case, so a later print does not claim these diagnostics.
  unplaced_diagnostics_ = diagnostics_.size();
}

}  // namespace velnor::preview
