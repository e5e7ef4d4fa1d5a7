// The one command table, and what its families share: the readers of a command's binary data
// length, and the deleting and listing of what is stored by name.
#include "preview/commands.h"

#include <algorithm>

#include "preview/machine.h"

namespace velnor::preview {

namespace {

// Every family's rows, longer letters first, so that "WA" is not read as "W" with "A".
const std::vector<CommandRow>& command_table() {
  static const std::vector<CommandRow> table = [] {
    std::vector<CommandRow> rows;
    for (const auto* family : {&settings_commands(), &control_commands(), &drawing_commands(),
                               &graphic_commands(), &form_commands()}) {
      rows.insert(rows.end(), family->begin(), family->end());
    }
    std::stable_sort(rows.begin(), rows.end(), [](const CommandRow& a, const CommandRow& b) {
      return std::string_view(a.letters).size() > std::string_view(b.letters).size();
    });
    return rows;
  }();
  return table;
}

}  // namespace

const CommandRow* find_command(std::string_view line) {
  for (const CommandRow& row : command_table()) {
    const std::string_view letters = row.letters;
    if (line.substr(0, letters.size()) == letters) return &row;
  }
  return nullptr;
}

bool read_bitmap_header(std::string_view args, BitmapHeader* header) {
  std::vector<std::string_view> fields = split_all(args);
  return fields.size() == 4 && parse_int(fields[0], &header->x) &&
         parse_int(fields[1], &header->y) && parse_int(fields[2], &header->bytes) &&
         parse_int(fields[3], &header->lines);
}

bool read_graphic_header(std::string_view args, GraphicHeader* header) {
  std::string_view rest;
  return quoted_name(args, &header->name, &rest) && parse_int(rest, &header->length);
}

long long data_length(std::string_view line) {
  if (line.substr(0, 2) == "GW") {
    BitmapHeader bitmap;
    return read_bitmap_header(line.substr(2), &bitmap) ? bitmap.data_length() : 0;
  }
  if (line.substr(0, 2) == "GM") {
    GraphicHeader graphic;
    return read_graphic_header(line.substr(2), &graphic) ? graphic.length : 0;
  }
  return 0;
}

template <StoredKind kind>
Next delete_stored(Machine& machine, std::string_view args) {
  constexpr bool form = kind == StoredKind::kForm;
  std::string name;
  std::string_view rest;
  if (!quoted_name(args, &name, &rest) || !rest.empty()) {
    machine.report(std::string(form ? "FK" : "GK") + ": expected \"name\": " + shown(args));
    return {};
  }
  if (form) {
    machine.store().erase_form(name);
  } else {
    machine.store().erase_graphic(name);
  }
  const std::string what = form ? "form" : "graphic";
  machine.act(name == "*" ? "delete all " + what + "s" : "delete " + what + " \"" + name + "\"");
  return {};
}

template <StoredKind kind>
Next list_stored(Machine& machine, std::string_view) {
  constexpr bool form = kind == StoredKind::kForm;
  machine.act(std::string(form ? "forms: " : "graphics: ") +
              quoted_list(form ? machine.store().form_names() : machine.store().graphic_names()));
  return {};
}

template Next delete_stored<StoredKind::kForm>(Machine&, std::string_view);
template Next delete_stored<StoredKind::kGraphic>(Machine&, std::string_view);
template Next list_stored<StoredKind::kForm>(Machine&, std::string_view);
template Next list_stored<StoredKind::kGraphic>(Machine&, std::string_view);

}  // namespace velnor::preview
