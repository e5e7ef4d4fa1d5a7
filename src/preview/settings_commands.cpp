// The settings and queries: each changes no dot of a label, and is reported as an action in
// the words of its row.
#include "preview/commands.h"
#include "preview/machine.h"

namespace velnor::preview {

namespace {

// A setting takes the rest of its line whatever it holds, as a printer does; what does not
// fit the setting's form is reported, since a command that lost its line end (the library
// writes none after a zero character) vanishes into the setting before it.
Next setting(Machine& machine, std::string_view args, bool fits, const char* form) {
  if (!fits) {
    machine.report(std::string(machine.row().letters) + ": expected " + form + ", not " +
                   shown(args) +
                   ": a printer takes the whole line as the setting, so a command written "
                   "after it without a line end is lost");
  }
  std::string text = machine.row().words;
  if (!args.empty()) text += " " + shown(args);
  machine.act(text);
  return {};
}

Next plain(Machine& machine, std::string_view args) {
  return setting(machine, args, args.empty(), "nothing more");
}

Next number(Machine& machine, std::string_view args) {
  int value = 0;
  return setting(machine, args, parse_int(args, &value), "a number");
}

Next letter(Machine& machine, std::string_view args) {
  return setting(machine, args, args.size() == 1, "one letter");
}

Next font_name(Machine& machine, std::string_view args) {
  const bool quoted = args.size() == 3 && args.front() == '"' && args.back() == '"';
  return setting(machine, args, quoted, "a quoted font letter");
}

}  // namespace

const std::vector<CommandRow>& settings_commands() {
  static const std::vector<CommandRow> rows = {
      {"S", number, "speed"},
      {"H", number, "darkness"},
      {"O", letter, "options"},
      {"JF", number, "top of form backup on"},
      {"JB", plain, "top of form backup off"},
      {"US", plain, "error reports on"},
      {"UN", plain, "error reports off"},
      {"ZN", plain, "flash switch N"},
      {"ZS", plain, "flash switch S"},
      {"U", plain, "print the configuration"},
      {"^ee", plain, "report the printer status"},
      {"EI", plain, "list soft fonts"},
      {"EK", font_name, "delete soft font"},
  };
  return rows;
}

}  // namespace velnor::preview
