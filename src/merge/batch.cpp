// Columns to fields, every row checked, and the batch: the form stored once and recalled per
// row; the same rows drawn on a printer of the renderer's own.
#include <algorithm>
#include <cctype>

#include "merge/merge.h"

namespace velnor::merge {
namespace {

std::string folded(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  std::string out = text.substr(first, last - first + 1);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// What keeps a value from standing as one data line the field takes whole; empty when nothing.
std::string value_problem(const Field& field, const std::string& value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\r' || byte == '\n') return "the value holds a line end";
    if (byte < 0x20 || byte == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", byte);
      return std::string("the value holds the control byte ") + hex +
             ", which the printer's format cannot carry";
    }
  }
  if (value.size() > static_cast<std::size_t>(field.length)) {
    return "the value has " + std::to_string(value.size()) + " bytes, more than the " +
           std::to_string(field.length) + (field.counter ? " digits of " : " bytes of ") +
           field.key();
  }
  return "";
}

}  // namespace

std::optional<Mapping> map_columns(const Form& form, const Table& table, std::string* error) {
  Mapping mapping;
  // Each name folded once: a header may be long.
  std::vector<std::string> names;
  names.reserve(table.columns.size());
  for (const std::string& column : table.columns) names.push_back(folded(column));
  for (const Field& field : form.fields) {
    std::vector<std::size_t> by_key;
    std::vector<std::size_t> by_prompt;
    const std::string key = folded(field.key());
    const std::string prompt = folded(field.prompt);
    for (std::size_t column = 0; column < names.size(); ++column) {
      if (names[column] == key) by_key.push_back(column);
      if (!prompt.empty() && names[column] == prompt) by_prompt.push_back(column);
    }
    const std::vector<std::size_t>& found = by_key.empty() ? by_prompt : by_key;
    if (found.empty()) {
      *error = "no column for " + field.key() +
               (field.prompt.empty() ? "" : " (" + quoted(field.prompt) + ")") +
               ": name a column " + field.key() +
               (field.prompt.empty() ? "" : " or " + quoted(field.prompt));
      return std::nullopt;
    }
    if (found.size() > 1) {
      *error = "two columns fit " + field.key() + ": " + quoted(table.columns[found[0]]) + " and " +
               quoted(table.columns[found[1]]);
      return std::nullopt;
    }
    mapping.column_of_field.push_back(found.front());
  }
  return mapping;
}

std::string describe(const Form& form, const Table& table, const Mapping& mapping) {
  std::string text = "form " + quoted(form.name) + ", " + std::to_string(table.rows.size()) +
                     (table.rows.size() == 1 ? " row\n" : " rows\n");
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    const Field& field = form.fields[i];
    text += "  " + field.key() + " " + (field.prompt.empty() ? "" : quoted(field.prompt) + " ") +
            "(" + std::to_string(field.length) + (field.counter ? " digits" : " bytes") +
            ") <- column " + quoted(table.columns[mapping.column_of_field[i]]) + "\n";
  }
  return text;
}

std::vector<RowProblem> check_rows(const Form& form, const Table& table, const Mapping& mapping,
                                   std::size_t max_problems) {
  std::vector<RowProblem> problems;
  for (std::size_t row = 0; row < table.rows.size(); ++row) {
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
      if (problems.size() >= max_problems) return problems;
      const std::string& column = table.columns[mapping.column_of_field[i]];
      const std::string* value = table.cell(row, mapping.column_of_field[i]);
      const std::string problem =
          value == nullptr ? "the row has no value there" : value_problem(form.fields[i], *value);
      if (problem.empty()) continue;
      problems.push_back(
          {row + 1, column,
           "row " + std::to_string(row + 1) + ", column " + quoted(column) + ": " + problem});
    }
  }
  return problems;
}

std::vector<std::string> row_values(const Table& table, const Mapping& mapping, std::size_t row) {
  std::vector<std::string> values;
  for (const std::size_t column : mapping.column_of_field) {
    const std::string* value = table.cell(row, column);
    values.push_back(value == nullptr ? std::string() : *value);
  }
  return values;
}

std::string batch_job(const Form& form, const Table& table, const Mapping& mapping) {
  std::string job = form.download;
  for (std::size_t row = 0; row < table.rows.size(); ++row) {
    job += recall(form, row_values(table, mapping, row));
  }
  return job;
}

RowPreview::RowPreview(const Form& form, int dpi, int width, const preview::JobLimits& limits)
    : RowPreview(form, [&] {
        auto printer = std::make_unique<preview::Printer>(dpi, width);
        printer->set_job_limits(limits);
        return printer;
      }()) {}

RowPreview::RowPreview(const Form& form, std::unique_ptr<preview::Printer> printer)
    : form_(form), printer_(std::move(printer)) {
  printer_->feed(form.download.data(), form.download.size());
  printer_->end_job();
  form_diagnostics_ = printer_->diagnostics();
  printer_->clear_output();
}

RowPreview::Row RowPreview::draw(const std::vector<std::string>& values) {
  const std::string job = recall(form_, values);
  printer_->feed(job.data(), job.size());
  printer_->end_job();
  Row row{printer_->labels(), printer_->diagnostics()};
  printer_->clear_output();
  return row;
}

}  // namespace velnor::merge
