// The settings and queries: each changes no dot of a label, and is reported as an action in
// the words of its row.
#include "preview/commands.h"
#include "preview/machine.h"

namespace velnor::preview {

namespace {

Next setting(Machine& machine, std::string_view args) {
  std::string text = machine.row().description;
  if (!args.empty()) text += " " + shown(args);
  machine.act(text);
  return {};
}

}  // namespace

const std::vector<CommandRow>& settings_commands() {
  static const std::vector<CommandRow> rows = {
      {"S", setting, "speed"},
      {"H", setting, "darkness"},
      {"O", setting, "options"},
      {"JF", setting, "top of form backup on"},
      {"JB", setting, "top of form backup off"},
      {"US", setting, "error reports on"},
      {"UN", setting, "error reports off"},
      {"ZN", setting, "flash switch N"},
      {"ZS", setting, "flash switch S"},
      {"U", setting, "print the configuration"},
      {"^ee", setting, "report the printer status"},
      {"EI", setting, "list soft fonts"},
      {"EK", setting, "delete soft font"},
  };
  return rows;
}

}  // namespace velnor::preview
