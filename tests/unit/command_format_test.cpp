// The command formatter against the C library's snprintf, which is its definition, and at the
// edge of its buffer.
#include "port/command_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "support/port_fixture.h"

namespace velnor::testing {
namespace {

struct Formatted {
  int result;
  std::string text;
};

Formatted format(std::size_t size, const char* format, ...) {
  std::string buffer(size + 8, '#');  // bytes past size must stay untouched
  std::va_list args;
  va_start(args, format);
  const int result = port::format_command(buffer.data(), size, format, args);
  va_end(args);
  EXPECT_EQ(buffer.substr(size), std::string(8, '#')) << "written past the buffer";
  return {result, result < 0 ? buffer.substr(0, 1) : buffer.substr(0, result)};
}

template <typename... Args>
std::string reference(const char* format, Args... args) {
  char buffer[256];
  const int length = std::snprintf(buffer, sizeof buffer, format, args...);
  return std::string(buffer, static_cast<std::size_t>(length));
}

#define EXPECT_LIKE_SNPRINTF(fmt, ...)                           \
  do {                                                           \
    const Formatted got = format(256, fmt, __VA_ARGS__);         \
    const std::string want = reference(fmt, __VA_ARGS__);        \
    EXPECT_EQ(got.result, static_cast<int>(want.size())) << fmt; \
    EXPECT_EQ(escaped(got.text), escaped(want)) << fmt;          \
  } while (0)

TEST(CommandFormatTest, MatchesSnprintf) {
  EXPECT_LIKE_SNPRINTF("T%d,%d,%d,%c,%s", 50, -100, 0, 'A', "\"x\"\r\n");
  EXPECT_LIKE_SNPRINTF("%d|%d|%d", INT_MIN, INT_MAX, -1);
  EXPECT_LIKE_SNPRINTF("#UM>CP%3d|%3d|%3d|%3d", 1, 12, 999, -5);
  EXPECT_LIKE_SNPRINTF("%12d|%2c|%4s", 77, 'q', "ab");
  EXPECT_LIKE_SNPRINTF("100%% %d", 5);
  EXPECT_LIKE_SNPRINTF("%s%s", "", "tail");
  // Conversions the command language does not use go to the C library unchanged.
  EXPECT_LIKE_SNPRINTF("%u %x %05d %-3d|%ld", 4000000000u, 255u, 42, 7, 9L);
  EXPECT_LIKE_SNPRINTF("%3% %d", 1);
}

TEST(CommandFormatTest, ZeroCharacterIsWrittenAndCounted) {
  const Formatted got = format(16, "Z%c\r\n", 0);
  EXPECT_EQ(got.result, 4);
  EXPECT_EQ(escaped(got.text), escaped(std::string("Z\0\r\n", 4)));
}

TEST(CommandFormatTest, RefusesWhatDoesNotFit) {
  // Ten bytes of text need eleven with the zero byte.
  EXPECT_EQ(format(11, "%s", "0123456789").result, 10);
  for (const char* fmt : {"%s", "%5s", "%d%s"}) {
    SCOPED_TRACE(fmt);
    const Formatted got =
        fmt[1] == 'd' ? format(10, fmt, 1, "234567890") : format(10, fmt, "0123456789");
    EXPECT_EQ(got.result, -1);
    EXPECT_EQ(escaped(got.text), escaped(std::string(1, '\0')));
  }
  EXPECT_EQ(format(10, "%3d", 1234567890).result, -1);
  EXPECT_EQ(format(10, "%u", 1234567890u).result, -1);
}

}  // namespace
}  // namespace velnor::testing
