#include "platform/posix/text_decoding.h"

namespace velnor::platform::posix {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at text[0..available), and its code point; 0 when
// the bytes there do not form one.
int sequence_at(const unsigned char* text, int available, char32_t* code_point) {
  const unsigned char lead = text[0];
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  int length;
  char32_t value;
  unsigned char low = 0x80;   // the range allowed for the second byte, against overlong forms,
  unsigned char high = 0xBF;  // surrogates and values above U+10FFFF
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (available < length || text[1] < low || text[1] > high) return 0;
  for (int i = 1; i < length; ++i) {
    if (!is_continuation(text[i])) return 0;
    value = (value << 6) | (text[i] & 0x3F);
  }
  *code_point = value;
  return length;
}

}  // namespace

std::u32string decode_text(const char* text, int length) {
  std::u32string decoded;
  if (text == nullptr || length <= 0) return decoded;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  decoded.reserve(static_cast<std::size_t>(length));
  int position = 0;
  while (position < length) {
    char32_t code_point;
    const int taken = sequence_at(bytes + position, length - position, &code_point);
    if (taken == 0) {
      decoded.push_back(bytes[position]);  // Latin-1: the byte is the code point
      ++position;
    } else {
      decoded.push_back(code_point);
      position += taken;
    }
  }
  return decoded;
}

}  // namespace velnor::platform::posix
