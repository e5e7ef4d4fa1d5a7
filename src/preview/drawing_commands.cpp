// The drawing commands: each reads its parameters and adds an element to the image buffer.
// Elements are drawn when a label prints, so counters and variables take each label's value.
#include "preview/commands.h"
#include "preview/machine.h"

namespace velnor::preview {

namespace {

// Used by text, barcode and pdf417; the lines and boxes take no rotation.
bool is_rotation(int value) { return value >= 0 && value <= 3; }

// Reads count integers from fields; false at the first that does not parse.
bool ints(const std::vector<std::string_view>& fields, std::size_t count, int* values) {
  // A list longer than count is accepted and its tail ignored, which lets text and barcode read
  // just their leading three numbers. Callers must not use values after false, since some may have
  // been filled.
  if (fields.size() < count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!parse_int(fields[i], &values[i])) return false;
  }
  return true;
}

// Every path returns an empty Next, whose count of 0 says that no binary data follows the line.
// The element is added only after the last check, so a refused line leaves the image buffer
// unchanged.
Next text(Machine& machine, std::string_view args) {
  std::vector<std::string_view> fields;
  std::string_view data;
  int xyr[3] = {};
  int scale[2] = {};
  // The split comes first in the chain because the indexes 4 and 5 are valid only once it has
  // delivered seven fields. Fields 3 and 6 are letters or digits judged separately below.
  if (!split_fields(args, 7, &fields, &data) || !ints(fields, 3, xyr) ||
      !parse_int(fields[4], &scale[0]) || !parse_int(fields[5], &scale[1])) {
    machine.report("T: expected x,y,rotation,font,h,v,reverse,data: " + shown(args));
    return {};
  }
  // The origin is read from the setup now and worked into the position, so an R line affects the
  // elements that follow it, not those already added.
  TextShape shape{shifted(xyr[0], machine.setup().origin_x),
                  shifted(xyr[1], machine.setup().origin_y),
                  xyr[2],
                  0,
                  scale[0],
                  scale[1],
                  false,
                  {}};
  const std::string_view font = fields[3];
  const std::string_view reverse = fields[6];
  if (font.size() == 1 && font[0] >= '1' && font[0] <= '5') {
    shape.font = font[0] - '0';
  } else if (font.size() == 1 && ((font[0] >= 'A' && font[0] <= 'Z') || font[0] == 'a')) {
    // A soft font letter is reported and the command carries on with font 3, so the label still
    // shows the text. Any other font name refuses the command.
    shape.font = 3;
    machine.report(std::string("T: soft font ") + font[0] +
                   " is not in the preview: drawn with font 3");
  } else {
    machine.report("T: unknown font " + shown(font));
    return {};
  }
  if (!is_rotation(shape.rotation)) {
    machine.report(format("T: rotation %lld outside 0..3", shape.rotation));
    return {};
  }
  // Both ends of the range are allowed, and the two multipliers are independent: 1,24 passes,
  // while 0,1 is refused.
  if (shape.scale_x < 1 || shape.scale_x > 24 || shape.scale_y < 1 || shape.scale_y > 24) {
    machine.report(format("T: multipliers %lld,%lld outside 1..24", shape.scale_x, shape.scale_y));
    return {};
  }
  if (reverse != "N" && reverse != "R") {
    machine.report("T: reverse is N or R: " + shown(reverse));
    return {};
  }
  // The test above leaves only N and R, so one comparison settles the flag.
  shape.reverse = reverse == "R";
  // Data such as "No "V01C2 becomes three parts: a text, variable 1 and counter 2. Values are not
  // looked up here.
  if (!parse_field_data(data, &shape.field)) {
    machine.report("T: data is not quoted text or V00..V99 / C0..C9: " + shown(data));
    return {};
  }
  machine.add(std::move(shape));
  return {};
}

// Eight fields are split off, then the rest is data, commas included. The type is passed on
// unchecked, so an unknown one is not refused here.
Next barcode(Machine& machine, std::string_view args) {
  std::vector<std::string_view> fields;
  std::string_view data;
  int xyr[3] = {};
  int sizes[3] = {};
  if (!split_fields(args, 8, &fields, &data) || !ints(fields, 3, xyr) ||
      !parse_int(fields[4], &sizes[0]) || !parse_int(fields[5], &sizes[1]) ||
      !parse_int(fields[6], &sizes[2])) {
    machine.report("B: expected x,y,rotation,type,narrow,wide,height,readable,data: " +
                   shown(args));
    return {};
  }
  // The views in fields point into the command line; std::string gives the shape its own copy of
  // the type, so it can outlive the line.
  BarcodeShape shape{shifted(xyr[0], machine.setup().origin_x),
                     shifted(xyr[1], machine.setup().origin_y),
                     xyr[2],
                     std::string(fields[3]),
                     sizes[0],
                     sizes[1],
                     sizes[2],
                     fields[7] == "B",
                     {}};
  if (!is_rotation(shape.rotation)) {
    machine.report(format("B: rotation %lld outside 0..3", shape.rotation));
    return {};
  }
  // A letter other than B has already set the readable flag to false, so this test is what
  // separates a real N from a mistake.
  if (fields[7] != "B" && fields[7] != "N") {
    machine.report("B: readable is B or N: " + shown(fields[7]));
    return {};
  }
  if (!parse_field_data(data, &shape.field)) {
    machine.report("B: data is not quoted text or V00..V99 / C0..C9: " + shown(data));
    return {};
  }
  machine.add(std::move(shape));
  return {};
}

// The five leading fields are followed by eight that carry their own letter, and all thirteen must
// be present in this order. For instance 10,20,P,400,300,s1,c0,x2,y6,r0,l0,t0,o0,"AB" gives module
// width 2, row height 6 and the data AB.
Next pdf417(Machine& machine, std::string_view args) {
  std::vector<std::string_view> fields;
  std::string_view data;
  int xy[2] = {};
  int bounds[2] = {};
  if (!split_fields(args, 13, &fields, &data) || !ints(fields, 2, xy) || fields[2] != "P" ||
      !parse_int(fields[3], &bounds[0]) || !parse_int(fields[4], &bounds[1])) {
    machine.report("b: expected x,y,P,width,height,s,c,x,y,r,l,t,o,\"data\": " + shown(args));
    return {};
  }
  Pdf417Shape shape{shifted(xy[0], machine.setup().origin_x),
                    shifted(xy[1], machine.setup().origin_y),
                    0,
                    {},
                    {}};
  shape.params.width = bounds[0];
  shape.params.height = bounds[1];
  // The lettered parameters, each once, in the order the library writes them.
  static constexpr char kLetters[] = "scxyrlto";
  int values[8] = {};
  for (int i = 0; i < 8; ++i) {
    const std::string_view field = fields[static_cast<std::size_t>(5 + i)];
    // Letter and number are checked together: a parameter out of order, such as y6 where x is due,
    // is refused, and the message names the expected letter. The letter is cut off before parsing.
    if (field.empty() || field[0] != kLetters[i] || !parse_int(field.substr(1), &values[i])) {
      machine.report(std::string("b: expected ") + kLetters[i] + "<number>: " + shown(field));
      return {};
    }
  }
  // From here values is read by the position of each letter in kLetters, so the indexes below and
  // that string must change together.
  shape.params.security = values[0];
  shape.params.compression = values[1];
  shape.params.module_width = values[2];
  // Only an exact 0 is replaced, with a report; other module widths go on to the symbol drawing as
  // given.
  if (shape.params.module_width == 0) {
    // The library lets 0 through; the smallest module a printer draws is one dot.
    shape.params.module_width = 1;
    machine.report("b: module width x0: drawn with the smallest module, 1 dot wide");
  }
  shape.params.row_height = values[3];
  shape.params.max_rows = values[4];
  shape.params.max_columns = values[5];
  shape.params.truncated = values[6] != 0;
  shape.rotation = values[7];
  if (!is_rotation(shape.rotation)) {
    machine.report(format("b: rotation o%lld outside 0..3", shape.rotation));
    return {};
  }
  // Sizes and levels the symbol drawing refuses are drawn as an outlined box with its reason.
  if (data.size() < 2 || data.front() != '"' || data.back() != '"') {
    machine.report("b: data is not quoted: " + shown(data));
    return {};
  }
  // The first and last quotes are dropped and everything between is kept as it is, further quotes
  // and commas included. An empty pair "" passes and gives empty data.
  shape.data = std::string(data.substr(1, data.size() - 2));
  machine.add(std::move(shape));
  return {};
}

// The one body behind LE, LW and LO. The ink comes from the thin wrappers below, and the letters
// for messages from the matched row, so a table row needs a wrapper with the plain Handler
// signature.
Next bar(Machine& machine, std::string_view args, Ink ink) {
  std::vector<std::string_view> fields = split_all(args);
  int v[4] = {};
  if (fields.size() != 4 || !ints(fields, 4, v)) {
    machine.report(std::string(machine.row().letters) +
                   ": expected x,y,width,height: " + shown(args));
    return {};
  }
  // A size of zero or less is reported rather than added; with 50,-2 the line names both numbers
  // and the image buffer is untouched.
  if (v[2] <= 0 || v[3] <= 0) {
    machine.report(std::string(machine.row().letters) +
                   format(": %lld by %lld dots: nothing drawn", v[2], v[3]));
    return {};
  }
  const LabelSetup& setup = machine.setup();
  machine.add(
      BarShape{{shifted(v[0], setup.origin_x), shifted(v[1], setup.origin_y), v[2], v[3]}, ink});
  return {};
}

Next bar_xor(Machine& machine, std::string_view args) { return bar(machine, args, Ink::kXor); }
Next bar_white(Machine& machine, std::string_view args) { return bar(machine, args, Ink::kWhite); }
Next bar_black(Machine& machine, std::string_view args) { return bar(machine, args, Ink::kBlack); }

// "LS" and "X": x,y,thickness,end x,end y, the points moved by the origin.
template <typename Shape>
Next from_to(Machine& machine, std::string_view args) {
  // One template serves two rows, so the messages take their letters from the row being run.
  const std::string letters = machine.row().letters;
  std::vector<std::string_view> fields = split_all(args);
  int v[5] = {};
  if (fields.size() != 5 || !ints(fields, 5, v)) {
    machine.report(letters + ": expected x,y,thickness,end x,end y: " + shown(args));
    return {};
  }
  if (v[2] <= 0) {
    machine.report(letters + format(": thickness %lld: nothing drawn", v[2]));
    return {};
  }
  const LabelSetup& setup = machine.setup();
  // Shape is filled by position, so a type used here must take start x, start y, thickness, end x,
  // end y in that order. Both points are shifted, which keeps the figure's size when the origin
  // changes.
  machine.add(Shape{shifted(v[0], setup.origin_x), shifted(v[1], setup.origin_y), v[2],
                    shifted(v[3], setup.origin_x), shifted(v[4], setup.origin_y)});
  return {};
}

}  // namespace

const std::vector<CommandRow>& drawing_commands() {
  static const std::vector<CommandRow> rows = {
      {"T", text},                     // text in a resident font
      {"B", barcode},                  // barcode
      {"b", pdf417},                   // PDF417 symbol
      {"LE", bar_xor},                 // line, exclusive or
      {"LW", bar_white},               // line, white
      {"LO", bar_black},               // line, black
      {"LS", from_to<DiagonalShape>},  // diagonal line
      {"X", from_to<BoxShape>},        // box
  };
  return rows;
}

}  // namespace velnor::preview
