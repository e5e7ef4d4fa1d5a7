// velnor-preview's render mode writing its labels: one PNG per label beside the name given, and
// a device or a pipe (which cannot take numbered names beside it) for one label only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/files.h"

namespace velnor::testing {
namespace {

// Runs velnor-preview JOB -o OUTPUT in dir; its exit status, its stderr in *said.
int render(const TempDir& dir, const std::string& job, const std::string& output,
           std::string* said) {
  write_file(dir.file("job.prn"), job);
  const std::string command = std::string("'") + VELNOR_PREVIEW_PROGRAM + "' '" +
                              dir.file("job.prn") + "' -o '" + output + "' 2> '" +
                              dir.file("said.txt") + "'";
  const int status = std::system(command.c_str());
  *said = read_file(dir.file("said.txt"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kOne = "N\r\nq100\r\nQ40,0\r\nLO0,0,10,10\r\nW1\r\n";
const std::string kTwo = "N\r\nq100\r\nQ40,0\r\nLO0,0,10,10\r\nW2\r\n";

TEST(RenderOutputTest, SeveralLabelsToADeviceAreRefusedWithoutFilesBesideIt) {
  TempDir dir;
  std::string said;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& device : {std::string("/dev/null"), fifo}) {
    SCOPED_TRACE(device);
    EXPECT_EQ(render(dir, kTwo, device, &said), 2);
    EXPECT_EQ(said, "velnor-preview: the job prints 2 labels and " + device +
                        " is not a regular file: give -o a file name (label.png writes "
                        "label-1.png, label-2.png, ...)\n");
    EXPECT_FALSE(std::filesystem::exists(device + "-1"));
    EXPECT_FALSE(std::filesystem::exists(device + "-2"));
  }
  // One label goes where it is told, a device too.
  EXPECT_EQ(render(dir, kOne, "/dev/null", &said), 0);
  EXPECT_EQ(said, "wrote /dev/null (100x40 dots, 1 copy)\n");
  EXPECT_FALSE(std::filesystem::exists("/dev/null-1"));
  // Several labels to a file name, present or not, are numbered beside it.
  write_file(dir.file("label.png"), "old");
  EXPECT_EQ(render(dir, kTwo, dir.file("label.png"), &said), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("label-1.png")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("label-2.png")));
}

}  // namespace
}  // namespace velnor::testing
