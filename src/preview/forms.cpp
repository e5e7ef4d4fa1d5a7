// Storing forms and giving their fields values.
#include "preview/forms.h"

#include <algorithm>

#include "preview/machine.h"

namespace velnor::preview {

namespace {

std::string no_room(const std::string& name) {
  return "form \"" + shown(name) + "\" does not fit the form store: not stored";
}

}  // namespace

std::string FieldId::name() const {
  return kind == Kind::kCounter ? format("C%lld", number) : format("V%02lld", number);
}

void Forms::begin(const std::string& name, const Place& place) {
  recording_ = {true, name, place, {}};
}

void Forms::refuse(Machine& machine) {
  machine.report(no_room(recording_.name));
  recording_.name.clear();
  recording_.body.clear();
}

Next Forms::record(Machine& machine, std::string_view line, bool header) {
  const long long count = data_length(line);
  const std::size_t grow = line.size() + 2 + static_cast<std::size_t>(std::max(0LL, count));
  if (!recording_.name.empty() &&
      recording_.body.size() + grow > machine.store().room_for_form(recording_.name)) {
    refuse(machine);
  }
  if (!recording_.name.empty()) {
    recording_.body.append(line);
    if (!header) recording_.body.append("\r\n");
  }
  if (count <= 0) return {};
  return {count, !recording_.name.empty(), [](Machine& m, std::string_view data, bool complete) {
            Recording& stored = m.forms().recording_;
            if (!stored.name.empty()) stored.body.append(data);
            if (!complete) m.report("data of a stored form line ends early");
          }};
}

void Forms::end(Machine& machine) {
  recording_.active = false;
  if (recording_.name.empty()) return;  // refused for its size, reported then
  if (!machine.store().fits_form(recording_.name, recording_.body.size())) {
    refuse(machine);
    return;
  }
  machine.store().put_form(recording_.name, std::move(recording_.body));
  recording_.body.clear();
  machine.act("store form \"" + recording_.name + "\"");
}

void Forms::job_ended(Reporter& reporter) {
  if (!recording_.active) return;
  reporter.diagnose(recording_.place, -1,
                    "form \"" + recording_.name + "\" has no FE before the job ends: not stored");
}

void Forms::recalled() {
  order_.clear();
  any_form_ = true;
}

void Forms::define(FieldId field, bool prompt_may_follow) {
  if (std::find(order_.begin(), order_.end(), field) == order_.end()) order_.push_back(field);
  prompt_may_follow_ = prompt_may_follow;
}

bool Forms::take_prompt(Machine& machine, std::string_view line) {
  const bool may_follow = prompt_may_follow_;
  prompt_may_follow_ = false;
  // The library ends a counter's step field with its own line end, so the prompt of "C" (and
  // of "V") stands on the next line, after a comma for "C".
  if (!may_follow || line.empty() || (line.front() != '"' && line.substr(0, 2) != ",\"")) {
    return false;
  }
  machine.act("prompt", "prompt " + shown(line));
  return true;
}

void Forms::expect_values(Machine& machine) {
  expected_ = order_.size();
  read_ = 0;
  if (!any_form_ && expected_ > 0) {
    std::string fields;
    for (const FieldId& field : order_) fields += (fields.empty() ? "" : ", ") + field.name();
    machine.report(format("?: no form recalled: a printer takes the next %lld lines as the values "
                          "of every counter and variable defined so far: ",
                          static_cast<long long>(expected_)) +
                   fields);
  }
  machine.act(format("%lld data lines follow", static_cast<long long>(expected_)));
}

void Forms::take_value(Machine& machine, std::string_view line) {
  const FieldId field = order_[read_];
  if (field.kind == FieldId::Kind::kCounter) {
    Counter& counter = machine.store().counter(field.number);
    counter.value = std::string(line);
    counter.has_value = true;
    const std::size_t length = counted_digits(counter.value).size();
    if (length > static_cast<std::size_t>(counter.digits)) {
      machine.report(
          format("counter C%lld value has %lld digits", field.number,
                 static_cast<long long>(length)) +
          format(", more than its %lld: printed whole on the next label, then counted within "
                 "%lld digits",
                 counter.digits, counter.digits));
    }
  } else {
    Variable& variable = machine.store().variable(field.number);
    variable.value = std::string(line);
    variable.has_value = true;
  }
  ++read_;
  if (read_ == expected_) expected_ = 0;
  machine.act("?", (field.kind == FieldId::Kind::kCounter ? "counter " : "variable ") +
                       field.name() + " = " + shown(line));
}

void Forms::reset() {
  order_.clear();
  expected_ = 0;
  any_form_ = false;
}

void Forms::settle() {
  recording_ = Recording();
  expected_ = 0;
  prompt_may_follow_ = false;
}

}  // namespace velnor::preview
