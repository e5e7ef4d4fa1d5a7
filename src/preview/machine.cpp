// Reading a job: its lines through the one command table, forms recalled through readers of
// their own, and every job ended or stopped with a printer ready for the next.
#include "preview/machine.h"

#include <algorithm>

namespace velnor::preview {

namespace {

// Runs a job: feed passes bytes to the line reader, which calls back on_line for command lines and
// on_data for the binary data they ask for. on_line records the line into a form, or lets run take
// it as a value, a prompt, a banner or a command from the table. What a handler returns waits in
// next_ until its data is in. A recalled form goes through the same on_line from a nested reader.
// JobStop or another exception ends in stop, after which input is ignored until end_job has settle
// prepare the next job.
int default_width(int dpi) { return dpi == 300 ? 1218 : 812; }

// The lines of the identification banner that the library sends as one command.
bool is_banner(std::string_view line) {
  if (line == "Velnor" || line == "velnor," || line == "All rights reserved.") return true;
  // More than 13 characters means four digits, the nine of " Version " and at least one more;
  // tested first, it also keeps substr and begin() + 4 within the line.
  return line.size() > 13 && line.substr(4, 9) == " Version " &&
         std::all_of(line.begin(), line.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

int shifted(int value, int by) {
  // Added as long long so the sum cannot overflow, then held within ±2^30: 2147483647 shifted by
  // 10 gives 1073741824, which leaves later int sums some headroom.
  const long long sum = static_cast<long long>(value) + by;
  constexpr long long kLimit = 1LL << 30;
  return static_cast<int>(sum < -kLimit ? -kLimit : (sum > kLimit ? kLimit : sum));
}

Machine::Machine(int dpi, int width)
    : dpi_(dpi), default_width_(width == 0 ? default_width(dpi) : width) {
  setup_.width = default_width_;
}

void Machine::feed(const unsigned char* data, std::size_t length) {
  if (!job_started_) {
    budget_.start(job_);
    job_started_ = true;
  }
  if (stopped_) return;
  // A JobStop is dealt with here and the caller may go on feeding; other exceptions stop the job
  // as well but are passed on.
  try {
    reader_.feed(data, length, *this);
  } catch (const JobStop& reason) {
    stop(reason.reason.c_str());
  } catch (...) {
    stop("the renderer ran out of memory");
    throw;
  }
}

void Machine::end_job() {
  if (!job_started_) budget_.start(job_);
  try {
    if (!stopped_) {
      reader_.end(*this);
      run_next_line_check({});
      forms_.job_ended(reporter_);
    }
  } catch (const JobStop& reason) {
    stop(reason.reason.c_str());
  } catch (...) {
    stop("the renderer ran out of memory");
    settle();
    throw;
  }
  settle();
}

void Machine::stop(const char* reason) {
  stopped_ = true;
  try {
    reporter_.stopped(
        place_, std::string("the job stops here (") + reason + "): the rest of it is read past");
  } catch (...) {
    // Without memory for its diagnostic the job still stops.
  }
  clear_image();
}

void Machine::settle() {
  reader_ = LineReader();
  forms_.settle();
  form_depth_ = 0;
  next_ = Next();
  next_line_check_ = nullptr;
  row_ = nullptr;
  stopped_ = false;
  job_started_ = false;
  ++job_;
}

void Machine::copy_state_from(const Machine& other) {
  const std::size_t budget = store_.budget();  // this printer's bound, kept
  store_ = other.store_;
  // What other's image buffer takes is other's; this buffer's elements hold their own.
  store_.release(other.held_);
  store_.hold(held_);
  store_.set_budget(budget);
  setup_ = other.setup_;
}

void Machine::clear_output(bool keep_waiting) {
  labels_.clear();
  output_ = 0;
  reporter_.clear(keep_waiting);
}

DataRequest Machine::on_line(std::string_view line, const Position& where) {
  if (form_depth_ == 0) place_ = Place{job_, where, {}};
  budget_.check();
  run_next_line_check(line);
  Next next;
  if (forms_.recording() && line != "FE") {
    next = forms_.record(*this, line, where.header);
  } else {
    if (reporter_.logging()) {
      reporter_.log(format("job %lld line %lld: ", place_.job, place_.position.line) + place_.form +
                    shown(line));
    }
    if (forms_.recording()) {
      row_ = find_command(line);
      next = row_->handler(*this, {});
    } else {
      run(line, &next);
    }
  }
  next_ = std::move(next);
  return {next_.count, next_.keep};
}

void Machine::run(std::string_view line, Next* next) {
  if (forms_.expects_value()) {
    forms_.take_value(*this, line);
    return;
  }
  if (forms_.take_prompt(*this, line) || line.empty()) return;
  if (is_banner(line)) {
    act("banner", "identification " + shown(line));
    return;
  }
  row_ = find_command(line);
  if (row_ == nullptr) {
    report("unknown command: " + shown(line));
    return;
  }
  *next = row_->handler(*this, line.substr(std::string_view(row_->letters).size()));
}

void Machine::on_data(std::string_view data, bool complete, const Position&) {
  // Moved out first, so next_ is already empty while the callback runs and the callback cannot be
  // run twice.
  Next next = std::move(next_);
  next_ = Next();
  if (next.take) next.take(*this, data, complete);
}

void Machine::run_next_line_check(std::string_view line) {
  if (!next_line_check_) return;
  const auto check = std::move(next_line_check_);
  next_line_check_ = nullptr;
  check(*this, line);
}

void Machine::on_overlong_line(const Position& where) {
  next_line_check_ = nullptr;  // no command line
  if (form_depth_ == 0) place_ = Place{job_, where, {}};
  report(format("line longer than %lld bytes: skipped", LineReader::kMaxLine));
}

void Machine::recall(const std::string& name, const std::string& body) {
  // The form's lines run through a reader of their own, reported at the recalling line.
  const Place outer = place_;
  ++form_depth_;
  struct FormLines : LineHandler {
    Machine& machine;
    const Place& outer;
    const std::string& name;
    FormLines(Machine& m, const Place& o, const std::string& n) : machine(m), outer(o), name(n) {}
    DataRequest on_line(std::string_view line, const Position& where) override {
      machine.place_ = outer;
      machine.place_.form =
          outer.form + "form \"" + name + "\" line " + std::to_string(where.line) + ": ";
      return machine.on_line(line, where);
    }
    void on_data(std::string_view data, bool complete, const Position& where) override {
      machine.on_data(data, complete, where);
    }
    void on_overlong_line(const Position& where) override { machine.on_overlong_line(where); }
  } lines(*this, outer, name);
  LineReader reader;
  reader.feed(reinterpret_cast<const unsigned char*>(body.data()), body.size(), lines);
  reader.end(lines);
  run_next_line_check({});
  --form_depth_;
  place_ = outer;
}

void Machine::add(Shape shape) {
  budget_.spend(Budget::Kind::kElements, 1);
  Element element{place_, std::move(shape)};
  const std::size_t bytes = kept_bytes(element);
  if (bytes > store_.room()) {
    report(std::string(row_->letters) + ": the image buffer is full: not drawn");
    return;
  }
  // The room is charged only after the element is in the list, and held_ grows by the same amount,
  // so clear_image gives back exactly what was taken.
  elements_.push_back(std::move(element));
  store_.hold(bytes);
  held_ += bytes;
}

void Machine::clear_image() {
  elements_.clear();
  store_.release(held_);
  held_ = 0;
  // Reports about an emptied buffer belong to no label.
  reporter_.forget_waiting();
}

void Machine::reset() {
  setup_ = LabelSetup();
  setup_.width = default_width_;
  clear_image();
  store_.reset_fields();
  forms_.reset();
}

}  // namespace velnor::preview
