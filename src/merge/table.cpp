// Rows of values: CSV as RFC 4180 writes it, and JSON lines.
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "merge/merge.h"

namespace velnor::merge {

const std::string* Table::cell(std::size_t row, std::size_t column) const {
  const auto& cells = rows[row];
  return column < cells.size() && cells[column] ? &*cells[column] : nullptr;
}

std::optional<Table> read_csv(const std::string& text, std::string* error) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;      // inside a quoted field
  bool was_quoted = false;  // the field began with a quote
  bool any = false;         // the record has begun
  std::size_t line = 1;
  std::size_t quote_line = 1;  // where the quoted field being read began
  std::size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const auto end_record = [&] {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
    record.clear();
    field.clear();
    was_quoted = false;
    any = false;
  };
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line;
        field.push_back(c);
      }
      continue;
    }
    if (c == '"' && field.empty() && !was_quoted) {
      quoted = was_quoted = any = true;
      quote_line = line;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      was_quoted = false;
      any = true;
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      if (any || !field.empty() || !record.empty()) {
        end_record();
      }
      ++line;
    } else if (was_quoted) {
      *error = "CSV line " + std::to_string(line) + ": text after a quoted field's end";
      return std::nullopt;
    } else {
      field.push_back(c);
      any = true;
    }
  }
  if (quoted) {
    *error = "CSV line " + std::to_string(quote_line) + ": a quoted field has no end";
    return std::nullopt;
  }
  if (any || !field.empty() || !record.empty()) end_record();
  if (records.empty()) {
    *error = "the CSV has no header row";
    return std::nullopt;
  }
  Table table;
  table.columns = std::move(records.front());
  for (std::size_t r = 1; r < records.size(); ++r) {
    if (records[r].size() > table.columns.size()) {
      *error = "row " + std::to_string(r) + " has " + std::to_string(records[r].size()) +
               " fields, the header " + std::to_string(table.columns.size());
      return std::nullopt;
    }
    table.rows.emplace_back(records[r].begin(), records[r].end());
  }
  return table;
}

std::optional<Table> read_json_lines(const std::string& text, std::string* error) {
  Table table;
  std::unordered_map<std::string, std::size_t> column_of;  // a key's column, found at once
  std::size_t line = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    start = end + 1;
    ++line;
    if (piece.find_first_not_of(" \t\r") == std::string::npos) continue;
    const nlohmann::ordered_json object = nlohmann::ordered_json::parse(piece, nullptr, false);
    if (!object.is_object()) {
      *error = "JSON line " + std::to_string(line) + " is not an object";
      return std::nullopt;
    }
    std::vector<std::optional<std::string>> cells(table.columns.size());
    for (const auto& [key, value] : object.items()) {
      const auto [found, added] = column_of.emplace(key, table.columns.size());
      const std::size_t column = found->second;
      if (added) {
        table.columns.push_back(key);
        cells.emplace_back();
      }
      if (value.is_string()) {
        cells[column] = value.get<std::string>();
      } else if (value.is_number()) {
        cells[column] = value.dump();
      } else {
        *error = "JSON line " + std::to_string(line) + ", \"" + key +
                 "\": a value is a string or a number";
        return std::nullopt;
      }
    }
    table.rows.push_back(std::move(cells));
  }
  return table;
}

std::optional<Table> read_rows(const std::string& text, std::string* error) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text[first] == '{') return read_json_lines(text, error);
  return read_csv(text, error);
}

}  // namespace velnor::merge
