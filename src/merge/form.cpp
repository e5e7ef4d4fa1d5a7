// Reading a form job: the lines up to the first stored form's end, and the counters and
// variables it defines in the order its "?" data lines take their values. The printer's own
// line reader splits the job, so binary data inside (graphics, bitmaps) is read past as the
// printer reads it.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "merge/merge.h"
#include "preview/line_reader.h"

namespace velnor::merge {
namespace {

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',') {
      fields.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

bool whole_number(const std::string& text, int least, int most, int* value) {
  if (text.empty() || text.size() > 3) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  *value = std::atoi(text.c_str());
  return *value >= least && *value <= most;
}

// "text" → text; anything else stays as it is.
std::string unquoted(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return std::string(text.substr(1, text.size() - 2));
  }
  return std::string(text);
}

// "GM"name"LENGTH": the bytes of the graphic that follow the line.
long long graphic_length(std::string_view line) {
  if (line.substr(0, 3) != "GM\"") return 0;
  const std::size_t close = line.find('"', 3);
  if (close == std::string_view::npos) return 0;
  return std::atoll(std::string(line.substr(close + 1)).c_str());
}

class FormReader : public preview::LineHandler {
 public:
  explicit FormReader(const std::string& job) : job_(job) {}

  preview::DataRequest on_line(std::string_view line, const preview::Position& where) override {
    if (done_) return {};
    if (where.header) {
      const std::vector<std::string> numbers = split(line.substr(2));
      return {std::atoll(numbers[2].c_str()) * std::atoll(numbers[3].c_str()), false};
    }
    const bool prompt_may_follow = prompt_may_follow_;
    prompt_may_follow_ = false;
    if (!in_form_) {
      if (line.substr(0, 3) == "FS\"" && line.size() > 4 && line.back() == '"') {
        in_form_ = true;
        form_.name = std::string(line.substr(3, line.size() - 4));
      }
      return {graphic_length(line), false};
    }
    if (line == "FE") {
      done_ = true;
      end_ = where.offset + line.size();
      // With the line end that follows, CR LF or LF.
      if (end_ < job_.size() && job_[end_] == '\r') ++end_;
      if (end_ < job_.size() && job_[end_] == '\n') ++end_;
      return {};
    }
    if (prompt_may_follow && !form_.fields.empty() &&
        (line.front() == '"' || line.substr(0, 2) == ",\"")) {
      form_.fields.back().prompt = unquoted(line.substr(line.front() == ',' ? 1 : 0));
      return {};
    }
    if (line.size() > 1 && (line[0] == 'V' || line[0] == 'C') &&
        std::isdigit(static_cast<unsigned char>(line[1]))) {
      define(line);
      return {};
    }
    return {graphic_length(line), false};
  }
  void on_data(std::string_view, bool, const preview::Position&) override {}
  void on_overlong_line(const preview::Position&) override {}

  std::optional<Form> form(std::string* error) {
    if (!done_) {
      *error = in_form_ ? "the form \"" + form_.name + "\" has no end (FE)"
                        : "the job stores no form (FS\"NAME\" ... FE)";
      return std::nullopt;
    }
    if (!problem_.empty()) {
      *error = problem_;
      return std::nullopt;
    }
    // As the library's form commands take a name, so that each row can recall it.
    if (form_.name.empty() || form_.name.size() > 16 ||
        form_.name.find_first_of("\"\r\n") != std::string::npos) {
      *error = "the form's name \"" + form_.name + "\" is not 1 to 16 bytes without quotes";
      return std::nullopt;
    }
    if (form_.fields.empty()) {
      *error = "the form \"" + form_.name + "\" has no counters or variables to fill";
      return std::nullopt;
    }
    const std::string head = job_.substr(0, end_);
    form_.download = head.compare(0, 3, "N\r\n") == 0 ? head : "N\r\n" + head;
    return form_;
  }

 private:
  void define(std::string_view line) {
    Field field;
    field.counter = line[0] == 'C';
    const std::vector<std::string> parts = split(line.substr(1));
    const bool sized =
        parts.size() >= 3 && whole_number(parts[0], 0, field.counter ? 9 : 99, &field.number) &&
        whole_number(parts[1], 1, field.counter ? 40 : 99, &field.length) && parts[2].size() == 1;
    if (!sized) {
      if (problem_.empty()) problem_ = "a field of the form does not read: " + std::string(line);
      return;
    }
    field.justification = parts[2][0];
    // A prompt on the line itself: after the step for a counter, after the size for a variable.
    const std::size_t prompt_at = field.counter ? 4 : 3;
    if (parts.size() > prompt_at) {
      std::string rest;
      for (std::size_t i = prompt_at; i < parts.size(); ++i) {
        rest += (i > prompt_at ? "," : "") + parts[i];
      }
      field.prompt = unquoted(rest);
    } else {
      prompt_may_follow_ = true;
    }
    for (const Field& known : form_.fields) {
      if (known.counter == field.counter && known.number == field.number) return;  // once
    }
    form_.fields.push_back(field);
  }

  const std::string& job_;
  Form form_;
  bool in_form_ = false;
  bool done_ = false;
  bool prompt_may_follow_ = false;
  std::size_t end_ = 0;
  std::string problem_;
};

}  // namespace

std::string Field::key() const {
  char text[8];
  std::snprintf(text, sizeof text, counter ? "C%d" : "V%02d", number);
  return text;
}

std::optional<Form> read_form(const std::string& job, std::string* error) {
  FormReader reader(job);
  preview::LineReader lines;
  lines.feed(reinterpret_cast<const unsigned char*>(job.data()), job.size(), reader);
  lines.end(reader);
  return reader.form(error);
}

std::string recall(const Form& form, const std::vector<std::string>& values) {
  std::string job = "N\r\nFR\"" + form.name + "\"\r\n?\r\n";
  for (const std::string& value : values) job += value + "\r\n";
  return job + "W1,1\r\n";
}

}  // namespace velnor::merge
