#include "commands/fields.h"

#include <cstring>

#include "commands/checks.h"

namespace velnor::commands {
namespace {

// Writes before, text, after and a zero byte; the limits keep it inside the buffer.
const char* field(const char* text, std::size_t limit, const char* before, FieldBuffer& buffer) {
  if (text == nullptr) return nullptr;
  const std::size_t length = std::strlen(text);
  // A line end in the text would let it end the command and start one of its own.
  if (length > limit || has_line_end(text)) return nullptr;
  std::memset(buffer, 0, kFieldSize);
  char* out = buffer;
  const std::size_t lead = std::strlen(before);
  std::memcpy(out, before, lead);
  out += lead;
  std::memcpy(out, text, length);
  out += length;
  std::memcpy(out, before, lead);
  out += lead;
  std::memcpy(out, "\r\n", 2);
  return buffer;
}

}  // namespace

const char* quoted_field(const char* text, FieldBuffer& buffer) {
  return field(text, kMaxQuotedText, "\"", buffer);
}

const char* plain_field(const char* text, FieldBuffer& buffer) {
  return field(text, kMaxPlainText, "", buffer);
}

static_assert(kMaxQuotedText + 4 < kFieldSize && kMaxPlainText + 2 < kFieldSize,
              "a field and its zero byte fit the field buffer");

}  // namespace velnor::commands
