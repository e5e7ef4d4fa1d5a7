// The drawing commands: each reads its parameters and adds an element to the image buffer.
// Elements are drawn when a label prints, so counters and variables take each label's value.
#include <cstdio>

#include "preview/printer_state.h"
#include "preview/resident_fonts.h"

namespace velnor::preview {

namespace {

bool is_rotation(int value) { return value >= 0 && value <= 3; }

// The arguments are passed as long long, so patterns must use %lld. A pattern with one placeholder
// ignores b. Text beyond 127 characters is cut off by snprintf.
std::string numbers(const char* pattern, long long a, long long b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// Reads count integers from fields; false at the first that does not parse.
bool ints(const std::vector<std::string_view>& fields, std::size_t count, int* values) {
  // Extra fields are allowed and left unread; a caller that needs an exact number checks the size
  // itself. After a failure, values may already hold the integers read before the bad field.
  if (fields.size() < count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!parse_int(fields[i], &values[i])) return false;
  }
  return true;
}

}  // namespace

// Seven fields are cut off at commas and the remainder is data, so commas inside the data survive:
// 10,20,0,3,1,2,N,"A,B" leaves "A,B" whole. Every refusal returns before the push at the end, so a
// bad line adds no element.
DataRequest PrinterState::text(std::string_view args) {
  std::vector<std::string_view> fields;
  std::string_view data;
  int xyr[3] = {};
  int scale[2] = {};
  // The order of these tests matters: split_fields must succeed first, as only then do fields[4]
  // and fields[5] exist.
  if (!split_fields(args, 7, &fields, &data) || !ints(fields, 3, xyr) ||
      !parse_int(fields[4], &scale[0]) || !parse_int(fields[5], &scale[1])) {
    report("T: expected x,y,rotation,font,h,v,reverse,data: " + shown(args));
    return {};
  }
  // The position is stored with the origin already applied, so later origin changes do not affect
  // this element. Font, reverse and field data hold placeholders until they are checked below.
  TextShape shape{shifted(xyr[0], origin_x_),
                  shifted(xyr[1], origin_y_),
                  xyr[2],
                  0,
                  scale[0],
                  scale[1],
                  false,
                  {}};
  const std::string_view font = fields[3];
  const std::string_view reverse = fields[6];
  if (font.size() == 1 && font[0] >= '1' && font[0] <= '5') {
    // The digit's character becomes its number: '4' - '0' is 4.
    shape.font = font[0] - '0';
  } else if (font.size() == 1 && ((font[0] >= 'A' && font[0] <= 'Z') || font[0] == 'a')) {
    // Unlike the other reports in this method, this one does not end the command: the text is
    // still added, with font 3 standing in.
    shape.font = 3;
    report(std::string("T: soft font ") + font[0] + " is not in the preview: drawn with font 3");
  } else {
    report("T: unknown font " + shown(font));
    return {};
  }
  if (!is_rotation(shape.rotation)) {
    report(numbers("T: rotation %lld outside 0..3", shape.rotation));
    return {};
  }
  if (shape.scale_x < 1 || shape.scale_x > 24 || shape.scale_y < 1 || shape.scale_y > 24) {
    report(numbers("T: multipliers %lld,%lld outside 1..24", shape.scale_x, shape.scale_y));
    return {};
  }
  if (reverse != "N" && reverse != "R") {
    report("T: reverse is N or R: " + shown(reverse));
    return {};
  }
  shape.reverse = reverse == "R";
  // The field keeps variables and counters as references by number, not as their present values,
  // which is what lets each printed label take its own.
  if (!parse_field_data(data, &shape.field)) {
    report("T: data is not quoted text or V00..V99 / C0..C9: " + shown(data));
    return {};
  }
  // The element is stored together with the current place_. The shape is moved from here and must
  // not be used afterwards.
  elements_.push_back({place_, std::move(shape)});
  return {};
}

// Like text, but with eight fields before the data. The barcode type is copied as written and is
// not checked here, nor are the narrow, wide and height sizes beyond being integers.
DataRequest PrinterState::barcode(std::string_view args) {
  std::vector<std::string_view> fields;
  std::string_view data;
  int xyr[3] = {};
  int sizes[3] = {};
  if (!split_fields(args, 8, &fields, &data) || !ints(fields, 3, xyr) ||
      !parse_int(fields[4], &sizes[0]) || !parse_int(fields[5], &sizes[1]) ||
      !parse_int(fields[6], &sizes[2])) {
    report("B: expected x,y,rotation,type,narrow,wide,height,readable,data: " + shown(args));
    return {};
  }
  // The type is copied into a string of its own because fields holds only views into the command
  // line, while the element stays in the buffer until labels print.
  BarcodeShape shape{shifted(xyr[0], origin_x_),
                     shifted(xyr[1], origin_y_),
                     xyr[2],
                     std::string(fields[3]),
                     sizes[0],
                     sizes[1],
                     sizes[2],
                     fields[7] == "B",
                     {}};
  if (!is_rotation(shape.rotation)) {
    report(numbers("B: rotation %lld outside 0..3", shape.rotation));
    return {};
  }
  // The flag in the shape is true only for B, so without this test any other letter would pass
  // silently as N.
  if (fields[7] != "B" && fields[7] != "N") {
    report("B: readable is B or N: " + shown(fields[7]));
    return {};
  }
  if (!parse_field_data(data, &shape.field)) {
    report("B: data is not quoted text or V00..V99 / C0..C9: " + shown(data));
    return {};
  }
  elements_.push_back({place_, std::move(shape)});
  return {};
}

// Thirteen fields come before the data: x, y, the letter P, width and height at indexes 0 to 4,
// then eight lettered parameters at indexes 5 to 12.
DataRequest PrinterState::pdf417(std::string_view args) {
  std::vector<std::string_view> fields;
  std::string_view data;
  int xy[2] = {};
  int bounds[2] = {};
  if (!split_fields(args, 13, &fields, &data) || !ints(fields, 2, xy) || fields[2] != "P" ||
      !parse_int(fields[3], &bounds[0]) || !parse_int(fields[4], &bounds[1])) {
    report("b: expected x,y,P,width,height,s,c,x,y,r,l,t,o,\"data\": " + shown(args));
    return {};
  }
  Pdf417Shape shape{shifted(xy[0], origin_x_), shifted(xy[1], origin_y_), 0, {}, {}};
  shape.params.width = bounds[0];
  shape.params.height = bounds[1];
  // The lettered parameters, each once, in the order the library writes them.
  static constexpr char kLetters[] = "scxyrlto";
  // Each value sits at its letter's index in kLetters: s is 0, c is 1, x is 2, and so on to o at
  // 7. The assignments after the loop depend on that order, so a change to the letters must be
  // matched there.
  int values[8] = {};
  for (int i = 0; i < 8; ++i) {
    const std::string_view field = fields[static_cast<std::size_t>(5 + i)];
    // The field must be its letter followed by an integer. With i at 2, fields[7] must begin with
    // x, and x3 gives values[2] = 3. The test for an empty field comes first because field[0]
    // needs a character.
    if (field.empty() || field[0] != kLetters[i] || !parse_int(field.substr(1), &values[i])) {
      report(std::string("b: expected ") + kLetters[i] + "<number>: " + shown(field));
      return {};
    }
  }
  shape.params.security = values[0];
  shape.params.compression = values[1];
  shape.params.module_width = values[2];
  shape.params.row_height = values[3];
  shape.params.max_rows = values[4];
  shape.params.max_columns = values[5];
  shape.params.truncated = values[6] != 0;
  // The shape was built with rotation 0; the real value arrives last, from the o parameter, so its
  // range can only be checked after the loop.
  shape.rotation = values[7];
  if (!is_rotation(shape.rotation)) {
    report(numbers("b: rotation o%lld outside 0..3", shape.rotation));
    return {};
  }
  // Sizes and levels the symbol drawing refuses are drawn as an outlined box with its reason.
  if (data.size() < 2 || data.front() != '"' || data.back() != '"') {
    report("b: data is not quoted: " + shown(data));
    return {};
  }
  // Only the outer pair of quotes is removed and quotes inside stay, so "A"B" gives A"B. The size
  // test above keeps a lone quote from counting as both opening and closing. V and C references
  // are not looked for in this data.
  shape.data = std::string(data.substr(1, data.size() - 2));
  elements_.push_back({place_, std::move(shape)});
  return {};
}

// Shared by the three line commands, which differ in ink; command serves only to begin the
// messages.
DataRequest PrinterState::bar(std::string_view args, Ink ink, const char* command) {
  std::vector<std::string_view> fields = split_all(args);
  int v[4] = {};
  if (fields.size() != 4 || !ints(fields, 4, v)) {
    report(std::string(command) + ": expected x,y,width,height: " + shown(args));
    return {};
  }
  // Both sizes must be at least one dot; 100 by 0 is reported and adds nothing.
  if (v[2] <= 0 || v[3] <= 0) {
    report(std::string(command) + numbers(": %lld by %lld dots: nothing drawn", v[2], v[3]));
    return {};
  }
  // Only the corner moves with the origin; width and height are sizes and stay as given.
  elements_.push_back(
      {place_, BarShape{{shifted(v[0], origin_x_), shifted(v[1], origin_y_), v[2], v[3]}, ink}});
  return {};
}

DataRequest PrinterState::bar_xor(std::string_view args) { return bar(args, Ink::kXor, "LE"); }
DataRequest PrinterState::bar_white(std::string_view args) { return bar(args, Ink::kWhite, "LW"); }
DataRequest PrinterState::bar_black(std::string_view args) { return bar(args, Ink::kBlack, "LO"); }

DataRequest PrinterState::diagonal(std::string_view args) {
  std::vector<std::string_view> fields = split_all(args);
  int v[5] = {};
  if (fields.size() != 5 || !ints(fields, 5, v)) {
    report("LS: expected x,y,thickness,end x,end y: " + shown(args));
    return {};
  }
  if (v[2] <= 0) {
    report(numbers("LS: thickness %lld: nothing drawn", v[2]));
    return {};
  }
  // Both end points are moved by the origin, so the line keeps its slope and length; the thickness
  // is not moved. The end may lie left of or above the start, as no order is checked here.
  elements_.push_back(
      {place_, DiagonalShape{shifted(v[0], origin_x_), shifted(v[1], origin_y_), v[2],
                             shifted(v[3], origin_x_), shifted(v[4], origin_y_)}});
  return {};
}

// The last two numbers are the opposite corner, not a width and height, so they are shifted by the
// origin as the first corner is.
DataRequest PrinterState::box(std::string_view args) {
  std::vector<std::string_view> fields = split_all(args);
  int v[5] = {};
  if (fields.size() != 5 || !ints(fields, 5, v)) {
    report("X: expected x,y,thickness,end x,end y: " + shown(args));
    return {};
  }
  if (v[2] <= 0) {
    report(numbers("X: thickness %lld: nothing drawn", v[2]));
    return {};
  }
  elements_.push_back({place_, BoxShape{shifted(v[0], origin_x_), shifted(v[1], origin_y_), v[2],
                                        shifted(v[3], origin_x_), shifted(v[4], origin_y_)}});
  return {};
}

}  // namespace velnor::preview
