// The shapes of a label: what each drawing command leaves in the image buffer, drawn when a
// label prints. Each shape has one draw() (std::visit picks it: a new shape does not compile
// until it is drawn), which paints through DrawContext so that its dots and time are counted.
#ifndef VELNOR_PREVIEW_SHAPES_H_
#define VELNOR_PREVIEW_SHAPES_H_

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "preview/bitmap.h"
#include "preview/budget.h"
#include "preview/fields.h"
#include "preview/reporter.h"
#include "preview/symbols.h"

namespace velnor::preview {

struct TextShape {
  int x, y, rotation, font;
  int scale_x, scale_y;
  bool reverse;
  std::vector<FieldPart> field;
};
struct BarcodeShape {
  int x, y, rotation;
  std::string type;
  int narrow, wide, height;
  bool readable;
  std::vector<FieldPart> field;
};
struct Pdf417Shape {
  int x, y, rotation;
  Pdf417Params params;
  std::string data;
};
struct BarShape {
  Rect rect;
  Ink ink;
};
struct DiagonalShape {
  int x, y, thickness, end_x, end_y;
};
struct BoxShape {
  int x, y, thickness, end_x, end_y;
};
struct ImageShape {
  int x, y;
  std::shared_ptr<const Bitmap> image;
  // A bitmap sent with its line ("GW") is the element's own, its dots counted against the image
  // buffer; a stored graphic placed ("GG") belongs to the store, which counts it.
  bool own = false;
};
using Shape = std::variant<TextShape, BarcodeShape, Pdf417Shape, BarShape, DiagonalShape, BoxShape,
                           ImageShape>;

struct Element {
  Place place;
  Shape shape;
};

// Bytes an element keeps while it waits in the image buffer (a stored graphic's dots belong
// to the store, not to the element that places it).
std::size_t kept_bytes(const Element& element);

// What drawing an element costs, about: one, and the letters of its data with 40 more for each
// part of a field (a quoted piece, a counter or a variable).
std::size_t drawing_work(const Element& element);

class DrawContext {
 public:
  // The text of a field with this label's counter and variable values.
  using FieldText = std::function<std::string(const std::vector<FieldPart>&, const Place&)>;

  DrawContext(Canvas& canvas, int dpi, int label, bool report, Reporter& reporter, Budget& budget,
              FieldText field_text)
      : canvas_(canvas),
        dpi_(dpi),
        label_(label),
        report_(report),
        reporter_(reporter),
        budget_(budget),
        field_text_(std::move(field_text)) {}

  int dpi() const { return dpi_; }
  const Canvas& canvas() const { return canvas_; }
  std::string field_text(const std::vector<FieldPart>& field, const Place& place) const {
    return field_text_(field, place);
  }
  // Only the first of the labels of one print command reports what it finds.
  void diagnose(const Place& place, const std::string& message) {
    if (report_) reporter_.diagnose(place, label_, message);
  }
  // While set, every dot painted on the label widens *box (empty: width 0).
  void track(Rect* box) { tracked_ = box; }
  void fill(const Rect& rect, Ink ink);
  void blit(const Bitmap& image, int x, int y, int rotation, long long u, long long v, int scale_x,
            int scale_y, Ink ink);

 private:
  // Counts the dots of rect that land on the label, and the time.
  void spend(const Rect& rect);

  Canvas& canvas_;
  int dpi_;
  int label_;
  bool report_;
  Reporter& reporter_;
  Budget& budget_;
  FieldText field_text_;
  Rect* tracked_ = nullptr;
};

// What the element is, in one word: text, barcode, pdf417, line, box, diagonal, graphic.
const char* element_kind(const Element& element);

// Draws the element, then reports it when it lies partly or wholly off the label.
void draw(const Element& element, DrawContext& context);

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_SHAPES_H_
