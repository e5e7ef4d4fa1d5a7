#include "port/command_format.h"

#include <cstdio>
#include <cstring>

namespace velnor::port {
namespace {

// Bytes into a bounded buffer; a text that does not fit is noticed, never written past.
class Output {
 public:
  Output(char* buffer, std::size_t size) : buffer_(buffer), room_(size - 1) {}
  void put(const char* bytes, std::size_t count) {
    if (count > room_ - used_) {
      overflow_ = true;
      return;
    }
    // Pieces are short (a comma, a few digits): a plain loop beats a call to memcpy.
    char* out = buffer_ + used_;
    for (std::size_t i = 0; i < count; ++i) out[i] = bytes[i];
    used_ += count;
  }
  void pad(std::size_t count) {
    for (; count > 0 && !overflow_; --count) put(" ", 1);
  }
  int finish() {
    if (overflow_) {
      buffer_[0] = '\0';
      return -1;
    }
    buffer_[used_] = '\0';
    return static_cast<int>(used_);
  }

 private:
  char* buffer_;
  std::size_t room_;
  std::size_t used_ = 0;
  bool overflow_ = false;
};

// The decimal digits of value, with a minus sign when negative, right-aligned at the end of
// digits; returns where they start.
char* decimal(int value, char (&digits)[16]) {
  char* end = digits + sizeof digits;
  char* p = end;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return p;
}

// Formats the conversions of ours; false, with nothing decided, at the first other one.
bool format_simple(Output& out, const char* format, std::va_list args) {
  for (const char* p = format; *p != '\0';) {
    const char* literal = p;
    while (*p != '\0' && *p != '%') ++p;
    out.put(literal, static_cast<std::size_t>(p - literal));
    if (*p == '\0') break;
    ++p;
    std::size_t width = 0;
    while (*p >= '1' && *p <= '9') width = width * 10 + static_cast<std::size_t>(*p++ - '0');
    switch (*p++) {
      case 'd': {
        char digits[16];
        const char* start = decimal(va_arg(args, int), digits);
        const std::size_t length = static_cast<std::size_t>(digits + sizeof digits - start);
        out.pad(width > length ? width - length : 0);
        out.put(start, length);
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        out.pad(width > 1 ? width - 1 : 0);
        out.put(&c, 1);
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        if (s == nullptr) s = "(null)";
        const std::size_t length = std::strlen(s);
        out.pad(width > length ? width - length : 0);
        out.put(s, length);
        break;
      }
      case '%':
        if (width != 0) return false;
        out.put("%", 1);
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

int format_command(char* buffer, std::size_t size, const char* format, std::va_list args) {
  if (size == 0) return -1;
  std::va_list again;
  va_copy(again, args);
  Output out(buffer, size);
  const bool simple = format_simple(out, format, args);
  int length = 0;
  if (simple) {
    length = out.finish();
  } else {
    const int needed = std::vsnprintf(buffer, size, format, again);
    length = needed >= 0 && static_cast<std::size_t>(needed) < size ? needed : -1;
    if (length < 0) buffer[0] = '\0';
  }
  va_end(again);
  return length;
}

}  // namespace velnor::port
