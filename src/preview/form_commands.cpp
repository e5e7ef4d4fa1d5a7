// Stored forms, counters and variables, and the "?" data lines that give their values.
#include "preview/commands.h"
#include "preview/machine.h"

namespace velnor::preview {

namespace {

Next form_store(Machine& machine, std::string_view args) {
  std::string name;
  std::string_view rest;
  if (!quoted_name(args, &name, &rest) || !rest.empty() || name.empty()) {
    machine.report("FS: expected \"name\": " + shown(args));
    return {};
  }
  if (machine.form_depth() > 0) {
    machine.report("FS inside a recalled form: ignored");
    return {};
  }
  machine.forms().begin(name, machine.place());
  return {};
}

Next form_end(Machine& machine, std::string_view) {
  if (!machine.forms().recording()) {
    machine.report("FE without FS");
    return {};
  }
  machine.forms().end(machine);
  return {};
}

Next form_recall(Machine& machine, std::string_view args) {
  std::string name;
  std::string_view rest;
  if (!quoted_name(args, &name, &rest) || !rest.empty()) {
    machine.report("FR: expected \"name\": " + shown(args));
    return {};
  }
  const std::string* found = machine.store().form(name);
  if (found == nullptr) {
    machine.report("FR: no stored form \"" + name + "\"");
    return {};
  }
  if (machine.form_depth() >= machine.budget().limits().form_depth) {
    machine.report("FR \"" + name + "\": forms recalled too deep: ignored");
    return {};
  }
  machine.budget().spend(Budget::Kind::kFormRecalls, 1);
  machine.act("recall form \"" + name + "\"");
  if (machine.form_depth() == 0) machine.forms().recalled();
  const std::string body = *found;  // the form may delete itself while it runs
  machine.recall(name, body);
  return {};
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

Next counter(Machine& machine, std::string_view args) {
  std::vector<std::string_view> fields;
  std::string_view rest;  // the prompt, unless it stands on the next line
  int number = 0;
  int digits = 0;
  int step = 0;
  if (!split_fields(args, 4, &fields, &rest)) fields = split_all(args);
  if (fields.size() != 4) {
    machine.report("C: expected number,digits,justification,step: " + shown(args));
    return {};
  }
  if (!parse_int(fields[0], &number) || number < 0 || number > 9 ||
      !parse_int(fields[1], &digits) || digits < 1 || digits > 40 || fields[2].size() != 1 ||
      std::string_view("LCRN").find(fields[2][0]) == std::string_view::npos ||
      (!parse_int(fields[3], &step) && !is_blank(fields[3]))) {
    machine.report("C: expected number 0-9,digits 1-40,L/C/R/N,step: " + shown(args));
    return {};
  }
  if (is_blank(fields[3])) {
    // The library lets an empty step through.
    machine.report(
        format("C: counter C%lld has an empty step: it keeps its value (step 0)", number));
  }
  Counter& counter = machine.store().counter(number);
  counter.defined = true;
  counter.digits = digits;
  counter.justification = fields[2][0];
  counter.step = step;
  machine.forms().define({FieldId::Kind::kCounter, number}, rest.empty());
  machine.act(format("counter C%lld, %lld digits, step ", number, digits) + std::to_string(step));
  return {};
}

Next variable(Machine& machine, std::string_view args) {
  std::vector<std::string_view> fields = split_all(args);
  int number = 0;
  int length = 0;
  if (fields.size() < 3 || !parse_int(fields[0], &number) || number < 0 || number > 99 ||
      !parse_int(fields[1], &length) || length < 1 || length > 99 || fields[2].size() != 1 ||
      std::string_view("LCRN").find(fields[2][0]) == std::string_view::npos) {
    machine.report("V: expected number 0-99,length 1-99,L/C/R/N: " + shown(args));
    return {};
  }
  Variable& variable = machine.store().variable(number);
  variable.defined = true;
  variable.length = length;
  variable.justification = fields[2][0];
  machine.forms().define({FieldId::Kind::kVariable, number}, fields.size() == 3);
  machine.act(format("variable V%02lld, %lld long", number, length));
  return {};
}

Next prompt_values(Machine& machine, std::string_view args) {
  if (!args.empty()) {
    machine.report("unknown command: " + shown("?" + std::string(args)));
    return {};
  }
  machine.forms().expect_values(machine);
  return {};
}

}  // namespace

const std::vector<CommandRow>& form_commands() {
  static const std::vector<CommandRow> rows = {
      {"FS", form_store},                        // begin storing a form
      {"FE", form_end},                          // end the form being stored
      {"FR", form_recall},                       // recall a stored form
      {"FK", delete_stored<StoredKind::kForm>},  // delete a stored form
      {"FI", list_stored<StoredKind::kForm>},    // list the stored forms
      {"C", counter},                            // define a counter
      {"V", variable},                           // define a variable
      {"?", prompt_values},  // values of the form's counters and variables follow
  };
  return rows;
}

}  // namespace velnor::preview
