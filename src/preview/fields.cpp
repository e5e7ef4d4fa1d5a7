// Parameter reading; every function is total over any bytes.
#include "preview/fields.h"

#include <charconv>
#include <cstdio>

namespace velnor::preview {

namespace {

// Only spaces are removed, not tabs or other white space. The result is a view into the same
// characters.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The whole text must be one integer that fits an int, with spaces allowed around it: " +12 "
// gives 12, while "12a", an empty text and an overflowing number give false. On false, *value
// keeps what it had, so a caller's default survives.
bool parse_int(std::string_view text, int* value) {
  text = trimmed(text);
  // from_chars takes a minus sign but not a plus.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  int result = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  // from_chars stops happily at the first character it cannot use, so the end must be compared
  // too; otherwise 12a would pass as 12.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
  *value = result;
  return true;
}

std::string format(const char* pattern, long long a, long long b) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

// Needs count commas. With count 2, the text 1,2,a,b gives the fields 1 and 2 and the rest a,b.
// With too few commas it returns false, *rest is untouched and fields holds those found so far.
bool split_fields(std::string_view text, std::size_t count, std::vector<std::string_view>* fields,
                  std::string_view* rest) {
  fields->clear();
  while (fields->size() < count) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    fields->push_back(text.substr(0, comma));
    text.remove_prefix(comma + 1);
  }
  *rest = text;
  return true;
}

// There is always one field more than there are commas: an empty text gives one empty field, and
// 1,,2 gives three with the middle one empty.
std::vector<std::string_view> split_all(std::string_view text) {
  std::vector<std::string_view> fields;
  while (true) {
    const std::size_t comma = text.find(',');
    fields.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return fields;
    text.remove_prefix(comma + 1);
  }
}

// For "AB",5 the name is AB and the rest is ,5. The next quote always closes the name, as there is
// no escape. On false neither output is changed.
bool quoted_name(std::string_view text, std::string* name, std::string_view* rest) {
  if (text.empty() || text.front() != '"') return false;
  const std::size_t close = text.find('"', 1);
  if (close == std::string_view::npos) return false;
  *name = std::string(text.substr(1, close - 1));
  *rest = text.substr(close + 1);
  return true;
}

std::string quoted_list(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "\"" : ", \"") + name + "\"";
  return list.empty() ? std::string("none") : list;
}

// Parts stand side by side with nothing between them. If that reading fails, a text with quotes at
// both ends is taken whole: "5" pipe" first breaks at the space after 5", then becomes the single
// text 5" pipe. Empty text is refused, but "" gives one empty text part.
bool parse_field_data(std::string_view text, std::vector<FieldPart>* parts) {
  parts->clear();
  std::string_view left = text;
  bool read = !left.empty();
  while (!left.empty() && read) {
    if (left.front() == '"') {
      const std::size_t close = left.find('"', 1);
      if (close == std::string_view::npos) {
        read = false;
        break;
      }
      parts->push_back({FieldPart::Kind::kText, std::string(left.substr(1, close - 1)), 0});
      left.remove_prefix(close + 1);
    } else if (left.size() >= 3 && left[0] == 'V' && is_digit(left[1]) && is_digit(left[2])) {
      parts->push_back({FieldPart::Kind::kVariable, {}, (left[1] - '0') * 10 + (left[2] - '0')});
      left.remove_prefix(3);
    } else if (left.size() >= 2 && left[0] == 'C' && is_digit(left[1])) {
      parts->push_back({FieldPart::Kind::kCounter, {}, left[1] - '0'});
      left.remove_prefix(2);
    } else {
      read = false;
    }
  }
  if (read) return true;
  // Parts read before the failure must go, or the whole text would be added after a piece of
  // itself.
  parts->clear();
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    parts->push_back({FieldPart::Kind::kText, std::string(text.substr(1, text.size() - 2)), 0});
    return true;
  }
  return false;
}

void append_escaped(std::string* out, unsigned char byte) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
  *out += escaped;
}

// Lines over 90 bytes are shortened to their first 60 and last 20, so at least 11 bytes are left
// out. Bytes outside printable ASCII become \xNN, and the backslash is escaped too, so an escape
// in the output cannot be mistaken for input text.
std::string shown(std::string_view line) {
  constexpr std::size_t kHead = 60;
  constexpr std::size_t kTail = 20;
  std::string out;
  auto add = [&out](std::string_view part) {
    for (const char c : part) {
      // Where char is signed, bytes from 0x80 up would be negative and print wrongly as hex
      // without this cast.
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x7F || c == '\\') {
        append_escaped(&out, byte);
      } else {
        out.push_back(c);
      }
    }
  };
  if (line.size() > kHead + kTail + 10) {
    add(line.substr(0, kHead));
    out += "...";
    add(line.substr(line.size() - kTail));
  } else {
    add(line);
  }
  return out;
}

}  // namespace velnor::preview
