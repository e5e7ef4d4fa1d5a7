// Reading the parameters of a command line: numbers, comma fields, quoted names and the data
// of a field (quoted text with variable and counter references between the quotes).
#ifndef VELNOR_PREVIEW_FIELDS_H_
#define VELNOR_PREVIEW_FIELDS_H_

#include <string>
#include <string_view>
#include <vector>

namespace velnor::preview {

// A signed decimal that fits an int; spaces around it are allowed.
bool parse_int(std::string_view text, int* value);

// pattern (printf's, with up to two %lld) filled in: the one number formatter of messages.
std::string format(const char* pattern, long long a, long long b = 0);

// Splits count comma-separated fields off the front of text; *rest is what follows the last
// comma taken. False when there are fewer.
bool split_fields(std::string_view text, std::size_t count, std::vector<std::string_view>* fields,
                  std::string_view* rest);
// All comma-separated fields of text.
std::vector<std::string_view> split_all(std::string_view text);

// A name between double quotes at the front of text; *rest is what follows the closing quote.
bool quoted_name(std::string_view text, std::string* name, std::string_view* rest);

// Names as the list commands report them: "A", "B"; none for none.
std::string quoted_list(const std::vector<std::string>& names);

struct FieldPart {
  enum class Kind { kText, kVariable, kCounter };
  Kind kind = Kind::kText;
  std::string text;  // kText
  int index = 0;     // kVariable 0..99, kCounter 0..9
};

// The data of a text or barcode field: quoted pieces and references V00..V99 and C0..C9
// outside the quotes, in any sequence. Data that reads no other way but starts and ends with a
// quote is the text between its first and last quote (a text may hold quote bytes, which the
// library writes unescaped).
bool parse_field_data(std::string_view text, std::vector<FieldPart>* parts);

// Printable form of a line for messages and the command log: control bytes escaped, long
// lines shortened.
std::string shown(std::string_view line);

// Appends a byte as shown() escapes it: a backslash, x and two hex digits.
void append_escaped(std::string* out, unsigned char byte);

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_FIELDS_H_
