// The README's table of a job's bounds says what the one list of them says.
#include <gtest/gtest.h>

#include <fstream>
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
  // The rows of the renderer's bounds table, in its section: "| meaning | default | `--max-...` |".
  std::set<std::string> rows;
  bool in_section = false;
  for (std::string line; std::getline(file, line);) {
    if (line.rfind("## ", 0) == 0) in_section = line.find("velnor-preview") != std::string::npos;
    if (in_section && line.rfind("| ", 0) == 0 && line.find(" | `--max-") != std::string::npos &&
        line.size() > 3 && line.compare(line.size() - 3, 3, "` |") == 0) {
      rows.insert(line);
    }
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
