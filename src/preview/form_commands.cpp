// Stored forms, counters and variables, and the "?" data lines that give their values.
#include <algorithm>

#include "preview/commands.h"
#include "preview/machine.h"

namespace velnor::preview {

namespace {

std::string no_room(const std::string& name) {
  return "form \"" + shown(name) + "\" does not fit the form store: not stored";
}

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
  machine.recording() = {true, name, machine.place(), {}};
  return {};
}

Next form_end(Machine& machine, std::string_view) {
  Machine::Recording& recording = machine.recording();
  if (!recording.active) {
    machine.report("FE without FS");
    return {};
  }
  recording.active = false;
  if (recording.name.empty()) return {};  // refused for its size, reported then
  if (!machine.store().fits_form(recording.name, recording.body.size())) {
    machine.report(no_room(recording.name));
    recording.body.clear();
    return {};
  }
  machine.store().put_form(recording.name, std::move(recording.body));
  recording.body.clear();
  machine.act("store form \"" + recording.name + "\"");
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
  if (machine.form_depth() == 0) {
    machine.prompts().order.clear();
    machine.prompts().any_form = true;
  }
  const std::string body = *found;  // the form may delete itself while it runs
  machine.recall(name, body);
  return {};
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// A field takes its place in the order of the "?" data lines once.
void add_prompt(Machine& machine, int field) {
  std::vector<int>& order = machine.prompts().order;
  if (std::find(order.begin(), order.end(), field) == order.end()) order.push_back(field);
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
  add_prompt(machine, 100 + number);
  machine.prompts().may_follow = rest.empty();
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
  add_prompt(machine, number);
  machine.prompts().may_follow = fields.size() == 3;
  machine.act(format("variable V%02lld, %lld long", number, length));
  return {};
}

Next prompt_values(Machine& machine, std::string_view args) {
  if (!args.empty()) {
    machine.report("unknown command: " + shown("?" + std::string(args)));
    return {};
  }
  Machine::Prompts& prompts = machine.prompts();
  prompts.expected = prompts.order.size();
  prompts.read = 0;
  if (!prompts.any_form && prompts.expected > 0) {
    std::string fields;
    for (const int field : prompts.order) {
      fields += (fields.empty() ? "" : ", ") +
                (field >= 100 ? format("C%lld", field - 100) : format("V%02lld", field));
    }
    machine.report(format("?: no form recalled: a printer takes the next %lld lines as the values "
                          "of every counter and variable defined so far: ",
                          static_cast<long long>(prompts.expected)) +
                   fields);
  }
  machine.act(format("%lld data lines follow", static_cast<long long>(prompts.expected)));
  return {};
}

}  // namespace

Next record_line(Machine& machine, std::string_view line, bool header) {
  // A bitmap header came without a line end; every other line is stored with CR LF. Binary
  // data that follows a stored line is stored with it.
  const long long count = data_length(line);
  Machine::Recording& recording = machine.recording();
  const std::size_t grow = line.size() + 2 + static_cast<std::size_t>(std::max(0LL, count));
  if (!recording.name.empty() &&
      recording.body.size() + grow > machine.store().room_for_form(recording.name)) {
    machine.report(no_room(recording.name));
    recording.name.clear();
    recording.body.clear();
  }
  if (!recording.name.empty()) {
    recording.body.append(line);
    if (!header) recording.body.append("\r\n");
  }
  if (count <= 0) return {};
  return {count, !recording.name.empty(), [](Machine& m, std::string_view data, bool complete) {
            Machine::Recording& stored = m.recording();
            if (!stored.name.empty()) stored.body.append(data);
            if (!complete) m.report("data of a stored form line ends early");
          }};
}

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
