// The --out directory on its own, on both systems: new files only, ids after those it holds,
// and its bounds.
#include "out_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velnor::virtual_printer {
namespace {

namespace fs = std::filesystem;

class OutDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() /
            ("velnor-out-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
               .string();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream file(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  std::string dir_;
};

TEST_F(OutDirectoryTest, CountsThePrintersFilesItHoldsAndNumbersAfterThem) {
  put("7.prn", "1234");
  put("9-2.png", "12");
  put("notes.txt", "not the printer's");
  put("x-1.png", "nor this");
  put("12-a.png", "nor this");
  OutDirectory out(dir_, OutLimits{3, 100});
  std::string message;
  ASSERT_TRUE(out.open(&message)) << message;
  EXPECT_EQ(out.last_id(), 9u);
  // Two of three files held: one more fits, then none.
  EXPECT_EQ(out.write("10.prn", "abc", &message), OutDirectory::Outcome::kWritten);
  EXPECT_EQ(out.write("10-1.png", "abc", &message), OutDirectory::Outcome::kFull);
  EXPECT_EQ(message,
            "not written to " + dir_ + ": it would pass its bound of 3 files or 100 bytes");
  EXPECT_EQ(out.refused(), 1u);
  EXPECT_EQ(read("10.prn"), "abc");
}

TEST_F(OutDirectoryTest, WritesNewFilesOnlyAndWithinItsBytes) {
  put("3.prn", "kept");
  OutDirectory out(dir_, OutLimits{100, 10});
  std::string message;
  ASSERT_TRUE(out.open(&message)) << message;
  EXPECT_EQ(out.write("3.prn", "new", &message), OutDirectory::Outcome::kFailed);
  EXPECT_EQ(message.rfind("cannot write " + dir_ + "/3.prn: ", 0), 0u) << message;
  EXPECT_EQ(read("3.prn"), "kept");
  // Four bytes held of ten: seven more would pass the bound, six do not.
  EXPECT_EQ(out.write("4.prn", "1234567", &message), OutDirectory::Outcome::kFull);
  EXPECT_FALSE(fs::exists(dir_ + "/4.prn"));
  EXPECT_EQ(out.write("4.prn", "123456", &message), OutDirectory::Outcome::kWritten);
  EXPECT_EQ(read("4.prn"), "123456");
}

TEST_F(OutDirectoryTest, NoPathWritesNothing) {
  OutDirectory out("", OutLimits{});
  std::string message;
  EXPECT_FALSE(out.enabled());
  EXPECT_TRUE(out.open(&message));
  EXPECT_EQ(out.last_id(), 0u);
}

}  // namespace
}  // namespace velnor::virtual_printer
