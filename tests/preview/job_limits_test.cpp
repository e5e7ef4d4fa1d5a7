// The README's table of a job's bounds says what the one list of them says.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "velnor_preview.h"

namespace {

// 17179869184 as the README writes it: 17,179,869,184.
std::string grouped(unsigned long long value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
  return digits;
}
std::string shown_default(unsigned long long value) { return grouped(value); }
std::string shown_default(int value) { return grouped(static_cast<unsigned long long>(value)); }
std::string shown_default(double value) {
  std::ostringstream text;
  text << value << " s";
  return text.str();
}

TEST(JobLimitsTest, ReadmeTableHoldsEveryBoundAsTheListHasIt) {
  std::ifstream file(VELNOR_README);
  ASSERT_TRUE(file) << VELNOR_README;
  std::set<std::string> rows;
  const std::regex bound_row(R"(^\| [^`|][^|]* \| [^|]+ \| `--max-[a-z-]+` \|$)");
  for (std::string line; std::getline(file, line);) {
    if (std::regex_match(line, bound_row)) rows.insert(line);
  }
  std::set<std::string> listed;
#define ROW(type, field, counter, value, option, key, noun, meaning)                            \
  listed.insert(std::string("| ") + meaning + " | " + shown_default(static_cast<type>(value)) + \
                " | `" + option + "` |");
  VLNP_JOB_LIMITS(ROW)
#undef ROW
  EXPECT_EQ(rows, listed);
}

}  // namespace
