// ChangeCopies on the real Linux files: links in the way, permissions and owners, and several
// processes patching at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/posix/real_port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

namespace fs = std::filesystem;

class ChangeCopiesFilesTest : public RealPortTest {
 protected:
  void SetUp() override {
    RealPortTest::SetUp();
    ASSERT_EQ(OpenPort(("file:" + dir_.file("printer.out")).c_str()), 0);
  }
  // The library's temporaries ("PrnTmp" and a suffix) left in the directory.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 6 && name.compare(0, 6, "PrnTmp") == 0) found.push_back(name);
    }
    return found;
  }
  static std::string label(int copies, const std::string& rest) {
    return "#BD##CP#" + std::to_string(copies) + "\r\n" + rest;
  }
};

// Links in the way are never followed into, and a link to the print file stays a link.
TEST_F(ChangeCopiesFilesTest, Links) {
  const std::string rest = "N\r\nW1\r\n";
  struct Row {
    const char* what;
    // Sets up the directory; returns the path handed to ChangeCopies.
    std::string (*prepare)(const std::string& dir, const std::string& before);
    const char* patched;    // the file that must hold the new content
    const char* untouched;  // a file that must keep what it held, or ""
  };
  const std::vector<Row> rows = {
      {"a PrnTmp link to another file",
       [](const std::string& dir, const std::string& before) {
         write_file(dir + "/victim", "victim");
         fs::create_symlink(dir + "/victim", dir + "/PrnTmp");
         write_file(dir + "/label.prn", before);
         return dir + "/label.prn";
       },
       "label.prn", "victim"},
      {"a PrnTmp link to the print file",
       [](const std::string& dir, const std::string& before) {
         write_file(dir + "/label.prn", before);
         fs::create_symlink(dir + "/label.prn", dir + "/PrnTmp");
         return dir + "/label.prn";
       },
       "label.prn", ""},
      {"a PrnTmp hard link to the print file",
       [](const std::string& dir, const std::string& before) {
         write_file(dir + "/label.prn", before);
         fs::create_hard_link(dir + "/label.prn", dir + "/PrnTmp");
         return dir + "/PrnTmp";
       },
       "PrnTmp", "label.prn"},
      {"the print file is a link",
       [](const std::string& dir, const std::string& before) {
         fs::create_directory(dir + "/saved");
         write_file(dir + "/saved/target.prn", before);
         fs::create_symlink("saved/target.prn", dir + "/label.prn");
         return dir + "/label.prn";
       },
       "saved/target.prn", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (entry.path().filename() != "printer.out") fs::remove_all(entry.path());
    }
    const std::string path = row.prepare(dir_.path(), label(12, rest));
    const std::string untouched_before =
        row.untouched[0] != '\0' ? read_file(dir_.file(row.untouched)) : "";
    EXPECT_EQ(ChangeCopies(path.c_str(), 7), 0);
    EXPECT_EQ(escaped(read_file(dir_.file(row.patched))), escaped(label(7, rest)));
    if (row.untouched[0] != '\0') {
      EXPECT_EQ(read_file(dir_.file(row.untouched)), untouched_before);
    }
    EXPECT_TRUE(temporaries().empty());
  }
  // Links kept as links.
  EXPECT_TRUE(fs::is_symlink(dir_.file("label.prn")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_.file("saved/target.prn"))));
}

TEST_F(ChangeCopiesFilesTest, PermissionsAndOwnerAreKept) {
  const std::string path = dir_.file("label.prn");
  for (mode_t mode : {0600, 0640, 0644, 0755, 02750}) {
    SCOPED_TRACE(mode);
    write_file(path, label(1, "X"));
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    // Root may give the file away; anyone else keeps it, and the owner check still holds.
    const bool root = ::geteuid() == 0;
    if (root) {
      ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    }
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    EXPECT_EQ(ChangeCopies(path.c_str(), 2), 0);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(read_file(path), label(2, "X"));
  }
}

// A FIFO (like a device) has no length: it is read as empty, so it is neither copied without
// end nor replaced by a regular file, even when it offers a print file's header.
TEST_F(ChangeCopiesFilesTest, FifoIsNotPatched) {
  const std::string fifo = dir_.file("label.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Read and write: the FIFO opens without a reader and holds the header for one.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string header = label(5, "N\r\n");
  ASSERT_EQ(::write(writer, header.data(), header.size()), static_cast<ssize_t>(header.size()));
  struct stat before;
  ASSERT_EQ(::stat(fifo.c_str(), &before), 0);
  EXPECT_EQ(ChangeCopies(fifo.c_str(), 9), VLN_E_PRINT_FILE_NO_BD_TAG);
  struct stat after;
  ASSERT_EQ(::stat(fifo.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(S_ISFIFO(after.st_mode));
  ::close(writer);
  EXPECT_TRUE(temporaries().empty());
}

// Runs body in processes children, each given its number; true when every one exits 0.
bool in_processes(int children, bool (*body)(const std::string& dir, int child),
                  const std::string& dir) {
  std::vector<pid_t> pids;
  for (int child = 0; child < children; ++child) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body(dir, child) ? 0 : 1);
    if (pid < 0) return false;
    pids.push_back(pid);
  }
  bool all = true;
  for (pid_t pid : pids) {
    int status = 0;
    all = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
  }
  return all;
}

std::string rest_of(int child) { return std::string(30000, static_cast<char>('a' + child)); }

TEST_F(ChangeCopiesFilesTest, ConcurrentCallsOnDifferentFilesKeepTheirOwnContent) {
  for (int child = 0; child < 4; ++child) {
    write_file(dir_.file("label" + std::to_string(child)), label(0, rest_of(child)));
  }
  const bool ok = in_processes(
      4,
      [](const std::string& dir, int child) {
        const std::string path = dir + "/label" + std::to_string(child);
        for (int call = 1; call <= 150; ++call) {
          if (ChangeCopies(path.c_str(), call) != 0) return false;
          if (read_file(path) != label(call, rest_of(child))) return false;
        }
        return true;
      },
      dir_.path());
  EXPECT_TRUE(ok);
  for (int child = 0; child < 4; ++child) {
    EXPECT_TRUE(read_file(dir_.file("label" + std::to_string(child))) ==
                label(150, rest_of(child)));
  }
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(ChangeCopiesFilesTest, ConcurrentCallsOnOneFileLeaveOneWholeResult) {
  const std::string rest = rest_of(0);
  write_file(dir_.file("label.prn"), label(1, rest));
  const bool ok = in_processes(
      4,
      [](const std::string& dir, int child) {
        const std::string path = dir + "/label.prn";
        for (int call = 0; call < 100; ++call) {
          if (ChangeCopies(path.c_str(), 1000 * (child + 1) + call) != 0) return false;
          // Whatever call was last, the file is one whole result.
          const std::string now = read_file(path);
          if (now.size() != label(1000, rest_of(0)).size() ||
              now.compare(now.size() - 30002, 30002, "\r\n" + rest_of(0)) != 0) {
            return false;
          }
        }
        return true;
      },
      dir_.path());
  EXPECT_TRUE(ok);
  EXPECT_TRUE(temporaries().empty());
}

}  // namespace
}  // namespace velnor::testing
