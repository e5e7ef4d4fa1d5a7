// How the Linux text device reads 8-bit text: UTF-8, with invalid bytes taken as Latin-1.
#include "platform/posix/text_decoding.h"

#include <gtest/gtest.h>

#include <string>

namespace velnor::platform::posix {
namespace {

// An invalid sequence is not dropped or replaced: its first byte becomes the code point of the
// same value, and decoding resumes at the very next byte. So E9 C3 A9 gives U+00E9 twice, once
// from the lone E9 and once from the valid pair. ED A0 80 would be U+D800 and F4 90 80 80 would be
// U+110000, so both fall back byte by byte.
TEST(TextDecodingTest, Utf8WithLatin1ForInvalidBytes) {
  const struct {
    const char* name;
    std::string bytes;
    std::u32string decoded;
  } cases[] = {
      {"ASCII", "Hello", U"Hello"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       U"\u00E9\u20AC\U0001F600"},
      {"Latin-1 text", "caf\xE9 na\xEFve", U"caf\u00E9 na\u00EFve"},
      {"stray continuation byte", "a\x80z", U"a\u0080z"},
      {"truncated at the end", "ab\xE2\x82", U"ab\u00E2\u0082"},
      {"overlong form", "\xC0\xAF", U"\u00C0\u00AF"},
      {"overlong three bytes", "\xE0\x80\xAF", U"\u00E0\u0080\u00AF"},
      {"surrogate", "\xED\xA0\x80", U"\u00ED\u00A0\u0080"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\u00F4\u0090\u0080\u0080"},
      {"valid after invalid", "\xE9\xC3\xA9", U"\u00E9\u00E9"},
      {"zero byte inside", std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
      {"empty", "", U""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The length is passed along, so a zero byte is decoded like any other.
    EXPECT_EQ(decode_text(c.bytes.data(), static_cast<int>(c.bytes.size())), c.decoded);
  }
  EXPECT_EQ(decode_text(nullptr, 5), U"");
  EXPECT_EQ(decode_text("abc", -1), U"");
  EXPECT_EQ(decode_text("\xC3\xA9", 1), U"\u00C3");  // the length bounds the sequence
}

}  // namespace
}  // namespace velnor::platform::posix
