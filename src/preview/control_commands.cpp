// The control lines: the image buffer emptied, the label's size, origin and direction, the
// printer reset, cuts, and printing.
#include "preview/commands.h"
#include "preview/limits.h"
#include "preview/machine.h"

namespace velnor::preview {

namespace {

// Rows match on the letters that begin a line, so a longer unknown word starting with N also lands
// here. Leftover characters therefore mean a different command: the line NX arrives with args X,
// the N is put back in front, and the report shows NX. The image buffer stays as it was.
Next clear_image(Machine& machine, std::string_view args) {
  if (!args.empty()) {
    machine.report("unknown command: " + shown("N" + std::string(args)));
    return {};
  }
  machine.clear_image();
  return {};
}

Next label_height(Machine& machine, std::string_view args) {
  std::vector<std::string_view> fields = split_all(args);
  int height = 0;
  int gap = 0;
  if (fields.size() != 2 || !parse_int(fields[0], &height) || !parse_int(fields[1], &gap)) {
    machine.report("Q: expected height,gap: " + shown(args));
    return {};
  }
  if (height < 1 || height > kMaxHeight) {
    machine.report(format("Q: label height %lld outside 1..%lld: refused", height, kMaxHeight));
    return {};
  }
  machine.setup().height = height;
  machine.act(format("label height %lld, gap %lld", height, gap));
  return {};
}

Next label_width(Machine& machine, std::string_view args) {
  int width = 0;
  if (!parse_int(args, &width)) {
    machine.report("q: expected a width: " + shown(args));
  } else if (width < 1 || width > kMaxSide) {
    machine.report(format("q: label width %lld outside 1..%lld: refused", width, kMaxSide));
  } else {
    machine.setup().width = width;
    machine.act(format("label width %lld", width));
  }
  return {};
}

Next origin(Machine& machine, std::string_view args) {
  std::vector<std::string_view> fields = split_all(args);
  int x = 0;
  int y = 0;
  if (fields.size() != 2 || !parse_int(fields[0], &x) || !parse_int(fields[1], &y)) {
    machine.report("R: expected x,y: " + shown(args));
    return {};
  }
  // Both numbers have parsed by now, so the origin never changes by half. Negative values are
  // accepted. Drawing commands read the origin as they add an element, so a new one moves only
  // elements added later.
  machine.setup().origin_x = x;
  machine.setup().origin_y = y;
  machine.act(format("origin %lld,%lld", x, y));
  return {};
}

// Spaces before the letter are skipped, but anything after it, a space included, makes the value
// fail both comparisons and be reported.
Next direction(Machine& machine, std::string_view args) {
  std::string_view value = args;
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (value == "T" || value == "B") {
    machine.setup().head_first = value == "B";
    machine.act(machine.setup().head_first ? "print direction B: turned half a turn"
                                           : "print direction T");
  } else {
    machine.report("Z: expected T or B: " + shown(args));
  }
  return {};
}

Next cut(Machine& machine, std::string_view args) {
  // Two rows share this handler, so the letters for the message come from the row being run.
  const std::string letters = machine.row().letters;
  int count = 0;
  if (!parse_int(args, &count)) {
    machine.report(letters + ": expected a count: " + shown(args));
  } else {
    machine.act(format("cut after every %lld labels", count));
  }
  return {};
}

Next reset_printer(Machine& machine, std::string_view) {
  machine.reset();
  machine.act("reset: label size, origin, direction, image buffer, counters and variables");
  return {};
}

Next print(Machine& machine, std::string_view args) {
  const std::string letters = machine.row().letters;
  std::vector<std::string_view> fields = split_all(args);
  int count = 0;
  // The second field may be left out: W3 prints 3 labels of 1 copy, W3,2 prints 3 labels of 2
  // copies. With no parameters, split_all still gives one empty field, which fails to parse and is
  // reported.
  int copies = 1;
  if (fields.empty() || fields.size() > 2 || !parse_int(fields[0], &count) ||
      (fields.size() == 2 && !parse_int(fields[1], &copies))) {
    machine.report(letters + ": expected labels,copies: " + shown(args));
    return {};
  }
  if (count < 1 || copies < 1) {
    machine.report(letters +
                   format(": %lld labels of %lld copies: nothing printed", count, copies));
    return {};
  }
  machine.act(format("print %lld labels, %lld copies each", count, copies));
  machine.print(count, copies);
  return {};
}

}  // namespace

const std::vector<CommandRow>& control_commands() {
  static const std::vector<CommandRow> rows = {
      {"N", clear_image},     // empty the image buffer
      {"Q", label_height},    // label height and gap
      {"q", label_width},     // label width
      {"R", origin},          // reference point
      {"Z", direction},       // print direction
      {"^@", reset_printer},  // reset the printer
      {"#UM>CP", cut},        // cut after every N labels
      {"CT", cut},            // cut after every N labels
      {"W", print},           // print labels
      {"WA", print},          // print labels
  };
  return rows;
}

}  // namespace velnor::preview
