// What forms do within a job: the form being stored (FS to FE, its lines kept with their binary
// data), and the counters and variables whose values the "?" data lines give, in the order a
// form defines them. The store keeps the forms and the fields' values; this keeps the rest.
#ifndef VELNOR_PREVIEW_FORMS_H_
#define VELNOR_PREVIEW_FORMS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "preview/commands.h"
#include "preview/reporter.h"

namespace velnor::preview {

class Machine;

// A counter (C0..C9) or a variable (V00..V99).
struct FieldId {
  enum class Kind { kCounter, kVariable };
  Kind kind = Kind::kVariable;
  int number = 0;

  bool operator==(const FieldId& other) const {
    return kind == other.kind && number == other.number;
  }
  // "C3", "V05".
  std::string name() const;
};

class Forms {
 public:
  // "FS": the lines from here to "FE" are stored as name.
  void begin(const std::string& name, const Place& place);
  bool recording() const { return recording_.active; }
  // A line of the form being stored: kept with its line end (a bitmap header has none), and
  // with the binary data that follows it.
  Next record(Machine& machine, std::string_view line, bool header);
  // "FE": the form goes to the store, when it fits.
  void end(Machine& machine);
  // The job ends: a form still being stored is reported, not stored.
  void job_ended(Reporter& reporter);

  // A form is recalled from the job itself: the fields it defines are the ones "?" asks for.
  void recalled();
  // "C" or "V" defined field: it takes its place in the order of the "?" lines once. A prompt
  // may follow on the next line when the command's own line held none.
  void define(FieldId field, bool prompt_may_follow);
  // Whether line is the prompt of the field just defined (reported as an action); any other
  // line ends the chance.
  bool take_prompt(Machine& machine, std::string_view line);
  // "?": as many data lines follow as fields are in the order.
  void expect_values(Machine& machine);
  bool expects_value() const { return expected_ > 0; }
  // A data line after "?": the value of the next field, byte for byte.
  void take_value(Machine& machine, std::string_view line);

  // "^@": the order forgotten, with the fields themselves.
  void reset();
  // The job ended or stopped: no form is being stored, no data line is awaited.
  void settle();

 private:
  struct Recording {
    bool active = false;
    std::string name;  // "" once refused for its size
    Place place;
    std::string body;
  };
  void refuse(Machine& machine);

  Recording recording_;
  bool prompt_may_follow_ = false;
  std::vector<FieldId> order_;
  std::size_t expected_ = 0;
  std::size_t read_ = 0;
  bool any_form_ = false;  // a form was recalled since the fields were last forgotten
};

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_FORMS_H_
