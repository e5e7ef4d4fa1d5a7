// The printer's command table, its settings and stored state, and the Printer class.
#include "preview/printer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "preview/pcx_decode.h"
#include "preview/printer_state.h"

namespace velnor::preview {

namespace {

constexpr int kMaxFormDepth = 8;

int default_width(int dpi) { return dpi == 300 ? 1218 : 812; }

std::string format(const char* pattern, long long a, long long b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// The lines of the identification banner that the library sends as one command.
bool is_banner(std::string_view line) {
  if (line == "Velnor" || line == "velnor," || line == "All rights reserved.") return true;
  return line.size() > 13 && line.substr(4, 9) == " Version " &&
         std::all_of(line.begin(), line.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

PrinterState::PrinterState(int dpi, int width)
    : dpi_(dpi), default_width_(width == 0 ? default_width(dpi) : width), width_(default_width_) {}

const std::vector<PrinterState::Command>& PrinterState::commands() {
  // Longer letters first, so that "WA" is not read as "W" with "A".
  static const std::vector<Command> table = [] {
    std::vector<Command> rows = {
        {"#UM>CP", &PrinterState::cut},
        {"CT", &PrinterState::cut},
        {"^@", &PrinterState::reset_printer},
        {"^ee", &PrinterState::setting},
        {"GW", &PrinterState::bitmap},
        {"GM", &PrinterState::graphic_store},
        {"GG", &PrinterState::graphic_place},
        {"GK", &PrinterState::graphic_delete},
        {"GI", &PrinterState::graphic_list},
        {"FS", &PrinterState::form_store},
        {"FE", &PrinterState::form_end},
        {"FR", &PrinterState::form_recall},
        {"FK", &PrinterState::form_delete},
        {"FI", &PrinterState::form_list},
        {"LE", &PrinterState::bar_xor},
        {"LW", &PrinterState::bar_white},
        {"LO", &PrinterState::bar_black},
        {"LS", &PrinterState::diagonal},
        {"JF", &PrinterState::setting},
        {"JB", &PrinterState::setting},
        {"US", &PrinterState::setting},
        {"UN", &PrinterState::setting},
        {"ZN", &PrinterState::setting},
        {"ZS", &PrinterState::setting},
        {"EI", &PrinterState::setting},
        {"EK", &PrinterState::setting},
        {"WA", &PrinterState::print_auto},
        {"W", &PrinterState::print},
        {"Z", &PrinterState::direction},
        {"T", &PrinterState::text},
        {"B", &PrinterState::barcode},
        {"b", &PrinterState::pdf417},
        {"X", &PrinterState::box},
        {"Q", &PrinterState::label_height},
        {"q", &PrinterState::label_width},
        {"R", &PrinterState::origin},
        {"S", &PrinterState::setting},
        {"H", &PrinterState::setting},
        {"O", &PrinterState::setting},
        {"U", &PrinterState::setting},
        {"N", &PrinterState::clear_image},
        {"C", &PrinterState::counter},
        {"V", &PrinterState::variable},
        {"?", &PrinterState::prompt_values},
    };
    std::stable_sort(rows.begin(), rows.end(), [](const Command& a, const Command& b) {
      return std::string_view(a.letters).size() > std::string_view(b.letters).size();
    });
    return rows;
  }();
  return table;
}

void PrinterState::feed(const unsigned char* data, std::size_t length) {
  reader_.feed(data, length, *this);
}

void PrinterState::end_job() {
  reader_.end(*this);
  if (recording_) {
    report_at(recorded_place_, -1,
              "form \"" + recorded_name_ + "\" has no FE before the job ends: not stored");
    recording_ = false;
    recorded_.clear();
  }
  values_expected_ = 0;
  prompt_may_follow_ = false;
  ++job_;
}

void PrinterState::clear_output() {
  labels_.clear();
  output_ = 0;
  diagnostics_.clear();
  unplaced_diagnostics_ = 0;
  actions_.clear();
  log_.clear();
}

void PrinterState::report(const std::string& message) { report_at(place_, -1, message); }

void PrinterState::report_at(const Place& place, int label, const std::string& message) {
  diagnostics_.push_back(
      {place.job, place.position.offset, place.position.line, label, place.form + message});
}

void PrinterState::act(const char* command, const std::string& text) {
  actions_.push_back({place_.job, place_.position.line, static_cast<int>(labels_.size()), command,
                      place_.form + text});
}

DataRequest PrinterState::on_line(std::string_view line, const Position& where) {
  if (form_depth_ == 0) place_ = Place{job_, where, {}};
  if (recording_) {
    if (line == "FE") {
      if (log_enabled_) log_.push_back(format("job %lld line %lld: FE", job_, where.line));
      command_ = "FE";
      form_end({});
      return {};
    }
    return record(line, where.header);
  }
  if (log_enabled_) {
    log_.push_back(format("job %lld line %lld: ", place_.job, place_.position.line) + place_.form +
                   shown(line));
  }
  run(line);
  if (pending_ == Pending::kBitmap) {
    return {static_cast<long long>(pending_bytes_) * pending_lines_, pending_ok_};
  }
  if (pending_ == Pending::kGraphic) return {pending_bytes_, pending_ok_};
  return {};
}

void PrinterState::run(std::string_view line) {
  if (values_expected_ > 0) {
    // A data line after "?": the value of the next variable or counter, byte for byte.
    const int field = prompt_order_[values_read_];
    if (field >= 100) {
      counters_[field - 100].value = std::string(line);
      counters_[field - 100].has_value = true;
    } else {
      variables_[field].value = std::string(line);
      variables_[field].has_value = true;
    }
    ++values_read_;
    if (values_read_ == values_expected_) values_expected_ = 0;
    act("?", field >= 100 ? format("counter C%lld = ", field - 100) + shown(line)
                          : format("variable V%02lld = ", field) + shown(line));
    return;
  }
  const bool prompt = prompt_may_follow_;
  prompt_may_follow_ = false;
  if (line.empty()) return;
  // The library ends a counter's step field with its own line end, so the prompt of "C" (and
  // of "V") stands on the next line, after a comma for "C".
  if (prompt && (line.front() == '"' || line.substr(0, 2) == ",\"")) {
    act("prompt", "prompt " + shown(line));
    return;
  }
  if (is_banner(line)) {
    act("banner", "identification " + shown(line));
    return;
  }
  for (const Command& command : commands()) {
    const std::string_view letters = command.letters;
    if (line.substr(0, letters.size()) == letters) {
      command_ = command.letters;
      (this->*command.handler)(line.substr(letters.size()));
      return;
    }
  }
  report("unknown command: " + shown(line));
}

void PrinterState::on_overlong_line(const Position& where) {
  if (form_depth_ == 0) place_ = Place{job_, where, {}};
  report(format("line longer than %lld bytes: skipped", LineReader::kMaxLine));
}

// ---- Settings and control lines ----

DataRequest PrinterState::setting(std::string_view args) {
  static const std::map<std::string, std::string> kWhat = {{"S", "speed"},
                                                           {"H", "darkness"},
                                                           {"O", "options"},
                                                           {"JF", "top of form backup on"},
                                                           {"JB", "top of form backup off"},
                                                           {"US", "error reports on"},
                                                           {"UN", "error reports off"},
                                                           {"ZN", "flash switch N"},
                                                           {"ZS", "flash switch S"},
                                                           {"U", "print the configuration"},
                                                           {"^ee", "report the printer status"},
                                                           {"EI", "list soft fonts"},
                                                           {"EK", "delete soft font"}};
  const auto found = kWhat.find(command_);
  std::string text = found == kWhat.end() ? command_ : found->second;
  if (!args.empty()) text += " " + shown(args);
  act(command_.c_str(), text);
  return {};
}

DataRequest PrinterState::clear_image(std::string_view args) {
  if (!args.empty()) {
    report("unknown command: " + shown("N" + std::string(args)));
    return {};
  }
  elements_.clear();
  buffered_ = 0;
  // Reports about an emptied buffer belong to no label.
  unplaced_diagnostics_ = diagnostics_.size();
  return {};
}

DataRequest PrinterState::label_height(std::string_view args) {
  std::vector<std::string_view> fields = split_all(args);
  int height = 0;
  int gap = 0;
  if (fields.size() != 2 || !parse_int(fields[0], &height) || !parse_int(fields[1], &gap)) {
    report("Q: expected height,gap: " + shown(args));
    return {};
  }
  if (height < 1 || height > Printer::kMaxSide) {
    report(format("Q: label height %lld outside 1..%lld: refused", height, Printer::kMaxSide));
    return {};
  }
  height_ = height;
  act("Q", format("label height %lld, gap %lld", height, gap));
  return {};
}

DataRequest PrinterState::label_width(std::string_view args) {
  int width = 0;
  if (!parse_int(args, &width)) {
    report("q: expected a width: " + shown(args));
  } else if (width < 1 || width > Printer::kMaxSide) {
    report(format("q: label width %lld outside 1..%lld: refused", width, Printer::kMaxSide));
  } else {
    width_ = width;
    act("q", format("label width %lld", width));
  }
  return {};
}

DataRequest PrinterState::origin(std::string_view args) {
  std::vector<std::string_view> fields = split_all(args);
  int x = 0;
  int y = 0;
  if (fields.size() != 2 || !parse_int(fields[0], &x) || !parse_int(fields[1], &y)) {
    report("R: expected x,y: " + shown(args));
    return {};
  }
  origin_x_ = x;
  origin_y_ = y;
  act("R", format("origin %lld,%lld", x, y));
  return {};
}

DataRequest PrinterState::direction(std::string_view args) {
  std::string_view value = args;
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (value == "T" || value == "B") {
    head_first_ = value == "B";
    act("Z", head_first_ ? "print direction B: turned half a turn" : "print direction T");
  } else {
    report("Z: expected T or B: " + shown(args));
  }
  return {};
}

DataRequest PrinterState::cut(std::string_view args) {
  int count = 0;
  if (!parse_int(args, &count)) {
    report(command_ + ": expected a count: " + shown(args));
  } else {
    act(command_.c_str(), format("cut after every %lld labels", count));
  }
  return {};
}

void PrinterState::reset() {
  width_ = default_width_;
  height_ = 0;
  origin_x_ = origin_y_ = 0;
  head_first_ = false;
  elements_.clear();
  buffered_ = 0;
  counters_ = {};
  variables_ = {};
  prompt_order_.clear();
  values_expected_ = 0;
}

DataRequest PrinterState::reset_printer(std::string_view) {
  reset();
  unplaced_diagnostics_ = diagnostics_.size();
  act("^@", "reset: label size, origin, direction, image buffer, counters and variables");
  return {};
}

DataRequest PrinterState::print(std::string_view args) {
  std::vector<std::string_view> fields = split_all(args);
  int count = 0;
  int copies = 1;
  if (fields.empty() || fields.size() > 2 || !parse_int(fields[0], &count) ||
      (fields.size() == 2 && !parse_int(fields[1], &copies))) {
    report(command_ + ": expected labels,copies: " + shown(args));
    return {};
  }
  if (count < 1 || copies < 1) {
    report(command_ + format(": %lld labels of %lld copies: nothing printed", count, copies));
    return {};
  }
  act(command_.c_str(), format("print %lld labels, %lld copies each", count, copies));
  print_labels(count, copies);
  return {};
}

DataRequest PrinterState::print_auto(std::string_view args) { return print(args); }

// ---- Stored graphics ----

DataRequest PrinterState::bitmap(std::string_view args) {
  std::vector<std::string_view> fields = split_all(args);
  pending_ = Pending::kBitmap;
  pending_place_ = place_;
  pending_ok_ = false;
  int values[4] = {};
  if (fields.size() != 4 || !parse_int(fields[0], &values[0]) ||
      !parse_int(fields[1], &values[1]) || !parse_int(fields[2], &values[2]) ||
      !parse_int(fields[3], &values[3])) {
    pending_ = Pending::kNone;
    report("GW: expected x,y,bytes,lines: " + shown(args));
    return {};
  }
  pending_x_ = shifted(values[0], origin_x_);
  pending_y_ = shifted(values[1], origin_y_);
  pending_bytes_ = values[2];
  pending_lines_ = values[3];
  // The library sends bytes × lines data bytes whenever that product is positive.
  const long long count = static_cast<long long>(pending_bytes_) * pending_lines_;
  if (count <= 0) {
    pending_ = Pending::kNone;
    report(format("GW: %lld bytes by %lld lines: no image", pending_bytes_, pending_lines_));
    return {};
  }
  const long long dots = count * 8;
  if (pending_bytes_ < 0 || static_cast<long long>(pending_bytes_) * 8 > Printer::kMaxSide ||
      pending_lines_ > Printer::kMaxSide) {
    report(format("GW: %lld bytes by %lld lines is larger than the printer takes: data skipped",
                  pending_bytes_, pending_lines_));
  } else if (buffered_ + static_cast<std::size_t>(dots) > Printer::kStoreBudget) {
    report("GW: the image buffer is full: data skipped");
  } else {
    pending_ok_ = true;
  }
  return {};
}

DataRequest PrinterState::graphic_store(std::string_view args) {
  std::string name;
  std::string_view rest;
  int length = 0;
  if (!quoted_name(args, &name, &rest) || !parse_int(rest, &length)) {
    report("GM: expected \"name\"length: " + shown(args));
    return {};
  }
  if (length <= 0) {
    report(format("GM: length %lld: nothing stored", length));
    return {};
  }
  pending_ = Pending::kGraphic;
  pending_place_ = place_;
  pending_name_ = name;
  pending_bytes_ = length;
  pending_ok_ = stored_ + static_cast<std::size_t>(length) <= Printer::kStoreBudget;
  if (!pending_ok_) {
    report(format("GM: %lld bytes do not fit the graphic store: data skipped", length));
  }
  return {};
}

void PrinterState::on_data(std::string_view data, bool complete, const Position&) {
  const Pending pending = pending_;
  pending_ = Pending::kNone;
  if (pending == Pending::kRecorded) {
    if (!recorded_name_.empty()) recorded_.append(data);
    if (!complete) report("data of a stored form line ends early");
    return;
  }
  const Place saved = place_;
  place_ = pending_place_;
  if (pending == Pending::kBitmap) {
    if (!complete) {
      report(format("GW: the job ends %lld bytes into %lld of image data",
                    static_cast<long long>(data.size()),
                    static_cast<long long>(pending_bytes_) * pending_lines_));
    }
    if (pending_ok_ && complete) {
      auto image = std::make_shared<Bitmap>(pending_bytes_ * 8, pending_lines_);
      for (int y = 0; y < pending_lines_; ++y) {
        for (int x = 0; x < pending_bytes_ * 8; ++x) {
          const auto byte = static_cast<unsigned char>(
              data[static_cast<std::size_t>(y) * pending_bytes_ + x / 8]);
          // A 0 bit is a printed dot.
          if (((byte >> (7 - x % 8)) & 1) == 0) image->set(x, y, 1);
        }
      }
      buffered_ += image->pixels.size();
      elements_.push_back({place_, ImageShape{pending_x_, pending_y_, std::move(image)}});
    }
  } else if (pending == Pending::kGraphic) {
    if (!complete) {
      report(format("GM: the job ends %lld bytes into %lld: nothing stored",
                    static_cast<long long>(data.size()), pending_bytes_));
    } else if (pending_ok_) {
      auto image = std::make_shared<Bitmap>();
      std::string error;
      const auto old = graphics_.find(pending_name_);
      const std::size_t freed = old == graphics_.end() ? 0 : old->second->pixels.size();
      if (!decode_pcx(data, Printer::kStoreBudget - stored_ + freed, image.get(), &error)) {
        report("GM \"" + pending_name_ + "\": " + error + ": nothing stored");
      } else {
        stored_ = stored_ - freed + image->pixels.size();
        graphics_[pending_name_] = std::move(image);
        act("GM", "store graphic \"" + pending_name_ + "\"");
      }
    }
  }
  place_ = saved;
}

DataRequest PrinterState::graphic_place(std::string_view args) {
  std::vector<std::string_view> fields;
  std::string_view rest;
  int x = 0;
  int y = 0;
  std::string name;
  std::string_view after;
  if (!split_fields(args, 2, &fields, &rest) || !parse_int(fields[0], &x) ||
      !parse_int(fields[1], &y) || !quoted_name(rest, &name, &after) || !after.empty()) {
    report("GG: expected x,y,\"name\": " + shown(args));
    return {};
  }
  const auto found = graphics_.find(name);
  if (found == graphics_.end()) {
    report("GG: no stored graphic \"" + name + "\"");
    return {};
  }
  elements_.push_back(
      {place_, ImageShape{shifted(x, origin_x_), shifted(y, origin_y_), found->second}});
  return {};
}

DataRequest PrinterState::graphic_delete(std::string_view args) {
  std::string name;
  std::string_view rest;
  if (!quoted_name(args, &name, &rest) || !rest.empty()) {
    report("GK: expected \"name\": " + shown(args));
    return {};
  }
  if (name == "*") {
    for (const auto& [key, image] : graphics_) stored_ -= image->pixels.size();
    graphics_.clear();
    act("GK", "delete all graphics");
    return {};
  }
  const auto found = graphics_.find(name);
  if (found != graphics_.end()) {
    stored_ -= found->second->pixels.size();
    graphics_.erase(found);
  }
  act("GK", "delete graphic \"" + name + "\"");
  return {};
}

DataRequest PrinterState::graphic_list(std::string_view) {
  std::string names;
  for (const auto& [name, image] : graphics_)
    names += (names.empty() ? "\"" : ", \"") + name + "\"";
  act("GI", "graphics: " + (names.empty() ? std::string("none") : names));
  return {};
}

// ---- Stored forms ----

DataRequest PrinterState::record(std::string_view line, bool header) {
  // A bitmap header came without a line end; every other line is stored with CR LF. Binary
  // data that follows a stored line is stored with it.
  std::vector<std::string_view> fields = split_all(header ? line.substr(2) : std::string_view{});
  long long count = 0;
  if (header) {
    int bytes = 0;
    int lines = 0;
    if (parse_int(fields[2], &bytes) && parse_int(fields[3], &lines)) {
      count = static_cast<long long>(bytes) * lines;
    }
  } else if (line.substr(0, 2) == "GM") {
    std::string name;
    std::string_view rest;
    int length = 0;
    if (quoted_name(line.substr(2), &name, &rest) && parse_int(rest, &length)) count = length;
  }
  const std::size_t grow = line.size() + 2 + static_cast<std::size_t>(std::max(0LL, count));
  if (!recorded_name_.empty() && stored_ + recorded_.size() + grow > Printer::kStoreBudget) {
    report("form \"" + recorded_name_ + "\" does not fit the form store: not stored");
    recorded_name_.clear();
    recorded_.clear();
  }
  if (!recorded_name_.empty()) {
    recorded_.append(line);
    if (!header) recorded_.append("\r\n");
  }
  if (count <= 0) return {};
  pending_ = Pending::kRecorded;
  return {count, !recorded_name_.empty()};
}

DataRequest PrinterState::form_store(std::string_view args) {
  std::string name;
  std::string_view rest;
  if (!quoted_name(args, &name, &rest) || !rest.empty() || name.empty()) {
    report("FS: expected \"name\": " + shown(args));
    return {};
  }
  if (form_depth_ > 0) {
    report("FS inside a recalled form: ignored");
    return {};
  }
  recording_ = true;
  recorded_place_ = place_;
  recorded_name_ = name;
  recorded_.clear();
  return {};
}

DataRequest PrinterState::form_end(std::string_view) {
  if (!recording_) {
    report("FE without FS");
    return {};
  }
  recording_ = false;
  if (recorded_name_.empty()) return {};  // refused for its size, reported then
  const auto old = forms_.find(recorded_name_);
  if (old != forms_.end()) stored_ -= old->second.size();
  stored_ += recorded_.size();
  forms_[recorded_name_] = std::move(recorded_);
  recorded_.clear();
  act("FE", "store form \"" + recorded_name_ + "\"");
  return {};
}

DataRequest PrinterState::form_recall(std::string_view args) {
  std::string name;
  std::string_view rest;
  if (!quoted_name(args, &name, &rest) || !rest.empty()) {
    report("FR: expected \"name\": " + shown(args));
    return {};
  }
  const auto found = forms_.find(name);
  if (found == forms_.end()) {
    report("FR: no stored form \"" + name + "\"");
    return {};
  }
  if (form_depth_ >= kMaxFormDepth) {
    report("FR \"" + name + "\": forms recalled too deep: ignored");
    return {};
  }
  act("FR", "recall form \"" + name + "\"");
  if (form_depth_ == 0) prompt_order_.clear();
  const std::string body = found->second;  // the form may delete itself while it runs
  run_form(name, body);
  return {};
}

void PrinterState::run_form(const std::string& name, const std::string& body) {
  // The form's lines run through a reader of their own, reported at the recalling line.
  const Place outer = place_;
  ++form_depth_;
  struct FormLines : LineHandler {
    PrinterState& printer;
    Place outer;
    std::string name;
    FormLines(PrinterState& p, Place o, std::string n) : printer(p), outer(o), name(n) {}
    DataRequest on_line(std::string_view line, const Position& where) override {
      printer.place_ = outer;
      printer.place_.form =
          outer.form + "form \"" + name + "\" line " + std::to_string(where.line) + ": ";
      return printer.on_line(line, where);
    }
    void on_data(std::string_view data, bool complete, const Position& where) override {
      printer.on_data(data, complete, where);
    }
    void on_overlong_line(const Position& where) override { printer.on_overlong_line(where); }
  } lines(*this, outer, name);
  LineReader reader;
  reader.feed(reinterpret_cast<const unsigned char*>(body.data()), body.size(), lines);
  reader.end(lines);
  --form_depth_;
  place_ = outer;
}

DataRequest PrinterState::form_delete(std::string_view args) {
  std::string name;
  std::string_view rest;
  if (!quoted_name(args, &name, &rest) || !rest.empty()) {
    report("FK: expected \"name\": " + shown(args));
    return {};
  }
  if (name == "*") {
    forms_.clear();
  } else {
    forms_.erase(name);
  }
  // Forms and graphics share the store: recount what the forms hold.
  stored_ = 0;
  for (const auto& [key, image] : graphics_) stored_ += image->pixels.size();
  for (const auto& [key, form] : forms_) stored_ += form.size();
  act("FK", name == "*" ? std::string("delete all forms") : "delete form \"" + name + "\"");
  return {};
}

DataRequest PrinterState::form_list(std::string_view) {
  std::string names;
  for (const auto& [name, form] : forms_) names += (names.empty() ? "\"" : ", \"") + name + "\"";
  act("FI", "forms: " + (names.empty() ? std::string("none") : names));
  return {};
}

// ---- Counters and variables ----

DataRequest PrinterState::counter(std::string_view args) {
  std::vector<std::string_view> fields;
  std::string_view rest;  // the prompt, unless it stands on the next line
  int number = 0;
  int digits = 0;
  int step = 0;
  if (!split_fields(args, 4, &fields, &rest)) fields = split_all(args);
  if (fields.size() != 4) {
    report("C: expected number,digits,justification,step: " + shown(args));
    return {};
  }
  if (!parse_int(fields[0], &number) || number < 0 || number > 9 ||
      !parse_int(fields[1], &digits) || digits < 1 || digits > 40 || fields[2].size() != 1 ||
      std::string_view("LCRN").find(fields[2][0]) == std::string_view::npos ||
      !parse_int(fields[3], &step)) {
    report("C: expected number 0-9,digits 1-40,L/C/R/N,step: " + shown(args));
    return {};
  }
  Counter& counter = counters_[static_cast<std::size_t>(number)];
  counter.defined = true;
  counter.digits = digits;
  counter.justification = fields[2][0];
  counter.step = step;
  if (std::find(prompt_order_.begin(), prompt_order_.end(), 100 + number) == prompt_order_.end()) {
    prompt_order_.push_back(100 + number);
  }
  prompt_may_follow_ = rest.empty();
  act("C", format("counter C%lld, %lld digits, step ", number, digits) + std::to_string(step));
  return {};
}

DataRequest PrinterState::variable(std::string_view args) {
  std::vector<std::string_view> fields = split_all(args);
  int number = 0;
  int length = 0;
  if (fields.size() < 3 || !parse_int(fields[0], &number) || number < 0 || number > 99 ||
      !parse_int(fields[1], &length) || length < 1 || length > 99 || fields[2].size() != 1 ||
      std::string_view("LCRN").find(fields[2][0]) == std::string_view::npos) {
    report("V: expected number 0-99,length 1-99,L/C/R/N: " + shown(args));
    return {};
  }
  Variable& variable = variables_[static_cast<std::size_t>(number)];
  variable.defined = true;
  variable.length = length;
  variable.justification = fields[2][0];
  if (std::find(prompt_order_.begin(), prompt_order_.end(), number) == prompt_order_.end()) {
    prompt_order_.push_back(number);
  }
  prompt_may_follow_ = fields.size() == 3;
  act("V", format("variable V%02lld, %lld long", number, length));
  return {};
}

DataRequest PrinterState::prompt_values(std::string_view args) {
  if (!args.empty()) {
    report("unknown command: " + shown("?" + std::string(args)));
    return {};
  }
  values_expected_ = prompt_order_.size();
  values_read_ = 0;
  act("?", format("%lld data lines follow", static_cast<long long>(values_expected_)));
  return {};
}

// ---- Printer ----

Printer::Printer(int dpi, int width) {
  if ((dpi != 203 && dpi != 300) || width < 0 || width > kMaxSide) {
    throw std::invalid_argument("dpi 203 or 300, width 0..32767");
  }
  state_ = std::make_unique<PrinterState>(dpi, width);
}
Printer::~Printer() = default;

void Printer::feed(const void* data, std::size_t length) {
  if (length > 0) state_->feed(static_cast<const unsigned char*>(data), length);
}
void Printer::end_job() { state_->end_job(); }
void Printer::set_output_budget(std::size_t bytes) { state_->output_budget_ = bytes; }
void Printer::clear_output() { state_->clear_output(); }
const std::vector<PrintedLabel>& Printer::labels() const { return state_->labels_; }
const std::vector<Diagnostic>& Printer::diagnostics() const { return state_->diagnostics_; }
const std::vector<Action>& Printer::actions() const { return state_->actions_; }
void Printer::set_command_log(bool enabled) { state_->log_enabled_ = enabled; }
const std::vector<std::string>& Printer::command_log() const { return state_->log_; }
int Printer::label_width() const { return state_->width_; }
int Printer::label_height() const { return state_->height_; }
int Printer::dpi() const { return state_->dpi_; }

std::vector<std::string> Printer::graphic_names() const {
  std::vector<std::string> names;
  for (const auto& [name, image] : state_->graphics_) names.push_back(name);
  return names;
}

std::vector<std::string> Printer::form_names() const {
  std::vector<std::string> names;
  for (const auto& [name, form] : state_->forms_) names.push_back(name);
  return names;
}

}  // namespace velnor::preview
