// The README's table of the virtual printer's options holds every bound of the list, with its
// default written as the list has it, and no bound the list lacks.
#include "bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace velnor::virtual_printer {
namespace {

// A default as the README writes it: sizes in the largest whole binary unit, seconds as seconds.
std::string readme_default(const BoundRow& row) {
  switch (row.kind) {
    case BoundKind::kBytes:
      for (const auto& [shift, unit] : {std::pair{30, "GiB"}, {20, "MiB"}, {10, "KiB"}}) {
        if (row.default_value % (std::uint64_t{1} << shift) == 0) {
          return std::to_string(row.default_value >> shift) + unit;
        }
      }
      return std::to_string(row.default_value);
    case BoundKind::kSeconds: {
      std::ostringstream text;
      text << static_cast<double>(row.default_value) / 1000;
      return text.str();
    }
    case BoundKind::kCount:
      break;
  }
  return std::to_string(row.default_value);
}

// The table's rows that name one option: its flag and its default, backticks taken off.
std::map<std::string, std::string> readme_options() {
  std::ifstream readme(VELNOR_README);
  std::map<std::string, std::string> options;
  bool in_table = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("Every bound of the virtual printer", 0) == 0) in_table = true;
    if (!in_table) continue;
    if (line.rfind("| `--", 0) != 0) {
      if (!options.empty()) break;
      continue;
    }
    if (line.find("\\|") != std::string::npos) continue;
    // The cells between the bars, their spaces and backticks taken off.
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) {
      cell.erase(std::remove(cell.begin(), cell.end(), '`'), cell.end());
      cells.push_back(cell.substr(std::min(cell.size(), std::size_t{1}),
                                  cell.size() >= 2 ? cell.size() - 2 : 0));
    }
    // A row of several options (the resolution, the renderer's bounds) is not this list's.
    if (cells.size() < 3 || cells[0].find(',') != std::string::npos) continue;
    const std::string flag = cells[0].substr(0, cells[0].find(' '));
    const std::string& value = cells[1];
    options[flag] = value;
  }
  return options;
}

TEST(BoundsTest, ReadmeTableHoldsEveryBoundWithItsDefault) {
  std::map<std::string, std::string> options = readme_options();
  ASSERT_FALSE(options.empty());
  std::set<std::string> keys;
  for (const BoundRow& row : kBoundRows) {
    SCOPED_TRACE(row.flag);
    EXPECT_TRUE(keys.insert(row.key).second) << "a key twice: " << row.key;
    ASSERT_EQ(options.count(row.flag), 1u) << "not in the README's table";
    EXPECT_EQ(options[row.flag], readme_default(row));
    EXPECT_GE(row.default_value, row.least);
    EXPECT_LE(row.default_value, row.most);
    options.erase(row.flag);
  }
  // What is left is not a bound.
  EXPECT_EQ(options, (std::map<std::string, std::string>{{"--allow-host", ""},
                                                         {"--http", "127.0.0.1:8631"},
                                                         {"--listen", "127.0.0.1:9100"},
                                                         {"--out", ""},
                                                         {"--studio", ""},
                                                         {"--studio-printer", ""}}));
}

TEST(BoundsTest, MessagesSayABoundInItsUnit) {
  EXPECT_EQ(bound_text(Bound::max_pending_bytes, std::uint64_t{16} << 20), "16 MiB");
  EXPECT_EQ(bound_text(Bound::max_body_bytes, 1000), "1000 bytes");
  EXPECT_EQ(bound_text(Bound::job_timeout_seconds, std::chrono::milliseconds(2000)), "2 s");
  EXPECT_EQ(bound_text(Bound::idle_timeout_seconds, std::chrono::milliseconds(250)), "250 ms");
  EXPECT_EQ(bound_text(Bound::max_labels, 3), "3 labels");
}

}  // namespace
}  // namespace velnor::virtual_printer
