// How the Linux text device reads the 8-bit text it is given: UTF-8, the ANSI code page of a
// Linux system, with a byte that does not begin a valid sequence read as Latin-1.
#ifndef VELNOR_PLATFORM_POSIX_TEXT_DECODING_H_
#define VELNOR_PLATFORM_POSIX_TEXT_DECODING_H_

#include <string>

namespace velnor::platform::posix {

// Decodes length bytes of text. A valid UTF-8 sequence gives its code point; any other byte
// (a stray continuation byte, a truncated, overlong or surrogate sequence, a value above
// U+10FFFF) gives the Latin-1 character of that byte alone, and decoding goes on at the next
// byte. So a Latin-1 text comes through unchanged unless it happens to form valid UTF-8.
std::u32string decode_text(const char* text, int length);

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_TEXT_DECODING_H_
