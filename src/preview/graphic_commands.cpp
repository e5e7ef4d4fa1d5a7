// The graphics: a bitmap sent inline ("GW"), graphics stored as PCX files, placed, deleted
// and listed.
#include <string>
#include <utility>
#include <vector>

#include "preview/commands.h"
#include "preview/limits.h"
#include "preview/machine.h"
#include "preview/pcx_decode.h"

namespace velnor::preview {

namespace {

// Turns bitmaps and PCX files sent in the job into images, either drawn at once or kept in the
// store by name. GW and GM work in two steps: the handler checks the numbers and returns a Next
// with the byte count, and its lambda runs from Machine::on_data when the bytes are in. The count
// is returned even for an image that will not be kept, because the bytes would otherwise be read
// as command lines. GG places a stored image, and both ways of drawing end in Machine::add.
bool printable(std::string_view line) {
  for (const char c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  }
  return true;
}

// Reports the line that a reading with fewer digits would take for the next command, when it
// is one.
bool report_digit_start(Machine& machine, const Place& place, int lines, int fewer,
                        std::string_view next) {
  if (!next.empty() && next.back() == '\r') next.remove_suffix(1);
  if (next.empty() || !printable(next) || find_command(next) == nullptr) return false;
  machine.reporter().diagnose(
      place, -1,
      format("GW: the bitmap's first byte is a digit, which a printer reads as part of the row "
             "count: %lld lines read; with %lld, ",
             lines, fewer) +
          shown(next) + " would follow the bitmap");
  return true;
}

// The header ends at its last digit, so a bitmap whose first bytes are digits is read with
// them as more digits of the line count, as a printer reads it. Where a reading with fewer
// digits ends its data just where a command line stands, that is what the host most likely
// sent: reported, with the line it would have drawn. A line that runs on past the data the
// longer reading takes ends in the command line read after it.
void check_digit_start(Machine& machine, std::string_view count, int bytes, int lines,
                       std::string_view data, bool complete) {
  std::vector<std::pair<int, std::string>> running_on;  // fewer, and the line's start
  for (std::size_t cut = 1; cut < count.size(); ++cut) {
    int fewer = 0;
    if (!parse_int(count.substr(0, count.size() - cut), &fewer) || fewer <= 0) continue;
    const long long end = static_cast<long long>(bytes) * fewer - static_cast<long long>(cut);
    if (end < 0 || end >= static_cast<long long>(data.size())) continue;
    const std::string_view next = data.substr(static_cast<std::size_t>(end));
    const std::size_t line_end = next.find('\n');
    if (line_end != std::string_view::npos) {
      if (report_digit_start(machine, machine.place(), lines, fewer, next.substr(0, line_end))) {
        return;
      }
    } else if (complete && next.size() < LineReader::kMaxLine) {
      running_on.emplace_back(fewer, std::string(next));
    }
  }
  if (running_on.empty()) return;
  machine.check_next_line([place = machine.place(), lines, running_on = std::move(running_on)](
                              Machine& m, std::string_view line) {
    for (const auto& [fewer, start] : running_on) {
      if (report_digit_start(m, place, lines, fewer, start + std::string(line))) return;
    }
  });
}

Next bitmap(Machine& machine, std::string_view args) {
  BitmapHeader header;
  if (!read_bitmap_header(args, &header)) {
    machine.report("GW: expected x,y,bytes,lines: " + shown(args));
    return {};
  }
  const int x = shifted(header.x, machine.setup().origin_x);
  const int y = shifted(header.y, machine.setup().origin_y);
  const int bytes = header.bytes;
  const int lines = header.lines;
  const long long count = header.data_length();
  if (count <= 0) {
    machine.report(format("GW: %lld bytes by %lld lines: no image", bytes, lines));
    return {};
  }
  const long long dots = count * 8;
  bool keep = false;
  if (bytes < 0 || static_cast<long long>(bytes) * 8 > kMaxSide || lines > kMaxSide) {
    machine.report(
        format("GW: %lld bytes by %lld lines is larger than the printer takes: data skipped", bytes,
               lines));
  } else if (static_cast<std::size_t>(dots) > machine.store().room()) {
    machine.report("GW: the image buffer is full: data skipped");
  } else {
    keep = true;
  }
  std::string_view digits = split_all(args).back();
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  return {count, keep,
          [x, y, bytes, lines, keep, digits = std::string(digits)](
              Machine& m, std::string_view data, bool complete) {
            if (keep) check_digit_start(m, digits, bytes, lines, data, complete);
            if (!complete) {
              m.report(format("GW: the job ends %lld bytes into %lld of image data",
                              static_cast<long long>(data.size()),
                              static_cast<long long>(bytes) * lines));
            }
            if (!keep || !complete) return;
            auto image = std::make_shared<Bitmap>(bytes * 8, lines);
            for (int row = 0; row < lines; ++row) {
              // A 0 bit is a printed dot, as in a PCX file.
              unpack_row(reinterpret_cast<const std::uint8_t*>(data.data()) +
                             static_cast<std::size_t>(row) * bytes,
                         bytes * 8,
                         image->pixels.data() + static_cast<std::size_t>(row) * bytes * 8);
            }
            m.add(ImageShape{x, y, std::move(image), true});
          }};
}

Next graphic_store(Machine& machine, std::string_view args) {
  GraphicHeader header;
  if (!read_graphic_header(args, &header)) {
    machine.report("GM: expected \"name\"length: " + shown(args));
    return {};
  }
  const std::string& name = header.name;
  const int length = header.length;
  if (length <= 0) {
    machine.report(format("GM: length %lld: nothing stored", length));
    return {};
  }
  const bool keep = static_cast<std::size_t>(length) <= machine.store().room_for_graphic(name);
  if (!keep)
    machine.report(format("GM: %lld bytes do not fit the graphic store: data skipped", length));
  return {length, keep, [name, length, keep](Machine& m, std::string_view data, bool complete) {
            if (!complete) {
              m.report(format("GM: the job ends %lld bytes into %lld: nothing stored",
                              static_cast<long long>(data.size()), length));
              return;
            }
            if (!keep) return;
            auto image = std::make_shared<Bitmap>();
            std::string error;
            if (!decode_pcx(data, m.store().room_for_graphic(name), image.get(), &error)) {
              m.report("GM \"" + name + "\": " + error + ": nothing stored");
              return;
            }
            m.store().put_graphic(name, std::move(image));
            m.act("GM", "store graphic \"" + name + "\"");
          }};
}

Next graphic_place(Machine& machine, std::string_view args) {
  std::vector<std::string_view> fields;
  std::string_view rest;
  int x = 0;
  int y = 0;
  std::string name;
  std::string_view after;
  // Only two fields are split off, so a comma inside the quoted name stays part of it, as in
  // 10,20,"A,B".
  if (!split_fields(args, 2, &fields, &rest) || !parse_int(fields[0], &x) ||
      !parse_int(fields[1], &y) || !quoted_name(rest, &name, &after) || !after.empty()) {
    machine.report("GG: expected x,y,\"name\": " + shown(args));
    return {};
  }
  // The shape shares ownership of the image, so the pixels outlive a later deletion of the graphic
  // from the store.
  std::shared_ptr<const Bitmap> image = machine.store().graphic(name);
  if (image == nullptr) {
    machine.report("GG: no stored graphic \"" + name + "\"");
    return {};
  }
  machine.add(ImageShape{shifted(x, machine.setup().origin_x), shifted(y, machine.setup().origin_y),
                         std::move(image)});
  return {};
}

}  // namespace

const std::vector<CommandRow>& graphic_commands() {
  static const std::vector<CommandRow> rows = {
      {"GW", bitmap},                               // bitmap sent with the line
      {"GM", graphic_store},                        // store a PCX graphic
      {"GG", graphic_place},                        // place a stored graphic
      {"GK", delete_stored<StoredKind::kGraphic>},  // delete a stored graphic
      {"GI", list_stored<StoredKind::kGraphic>},    // list the stored graphics
  };
  return rows;
}

}  // namespace velnor::preview
