// Several host processes on one spool directory: each label reaches the printer whole and
// alone, a holder that dies releases the directory, and a holder that never prints makes the
// others give up after the bound.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/posix/loopback_printer.h"
#include "support/posix/real_port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

// The label that label_host prints as its index-th with tag.
std::string expected_label(const std::string& tag, int index) {
  std::string label = "N\r\n";
  for (int line = 0; line < 3; ++line) {
    label += "T10," + std::to_string(10 + 30 * line) + ",0,1,1,1,N,\"" + tag + "-" +
             std::to_string(index) + "-" + std::to_string(line) + "\"\r\n";
  }
  return label + "W1,1\r\n";
}

// A label_host process started in directory; its stdin and stdout are pipes.
class Host {
 public:
  Host(const std::string& directory, std::vector<std::string> arguments) {
    int to_child[2];
    int from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) return;
    arguments.insert(arguments.begin(), VELNOR_LABEL_HOST);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], STDIN_FILENO);
      ::dup2(from_child[1], STDOUT_FILENO);
      if (::chdir(directory.c_str()) == 0) ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    stdin_ = to_child[1];
    stdout_ = from_child[0];
  }
  ~Host() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (stdin_ >= 0) ::close(stdin_);
    if (stdout_ >= 0) ::close(stdout_);
  }
  // The first line the host writes.
  std::string line() {
    std::string text;
    char c;
    while (::read(stdout_, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }
  void kill() { ::kill(pid_, SIGKILL); }
  // The exit status (waits for the end).
  int wait() {
    if (status_ < 0) ::waitpid(pid_, &status_, 0);
    return status_;
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

constexpr int kLabels = 500;

// Takes the labels of printed apart in order; every one must be one of expected, each once.
void expect_whole_labels(const std::vector<std::string>& printed) {
  std::map<std::string, int> expected;
  for (const char* tag : {"a", "b"}) {
    for (int index = 0; index < kLabels; ++index) ++expected[expected_label(tag, index)];
  }
  std::size_t mixed = 0;
  for (const std::string& label : printed) {
    auto it = expected.find(label);
    if (it == expected.end() || it->second == 0) {
      if (++mixed <= 3) ADD_FAILURE() << "not one whole label: " << escaped(label);
      continue;
    }
    --it->second;
  }
  std::size_t missing = 0;
  for (const auto& [label, left] : expected) missing += static_cast<std::size_t>(left);
  EXPECT_EQ(mixed, 0u);
  EXPECT_EQ(missing, 0u);
}

using SpoolLockTest = RealPortTest;

TEST_F(SpoolLockTest, TwoProcessesPrintingToOneFilePrinterNeverMixLabels) {
  const std::string printer = "file:" + dir_.file("printer.out");
  Host a(dir_.path(), {printer, "a", std::to_string(kLabels)});
  Host b(dir_.path(), {printer, "b", std::to_string(kLabels)});
  ASSERT_TRUE(a.started() && b.started());
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);
  // The file printer appends document after document: cut it at each label's print line.
  const std::string out = read_file(dir_.file("printer.out"));
  std::vector<std::string> printed;
  const std::string end = "W1,1\r\n";
  for (std::size_t at = 0; at < out.size();) {
    std::size_t stop = out.find(end, at);
    stop = stop == std::string::npos ? out.size() : stop + end.size();
    printed.push_back(out.substr(at, stop - at));
    at = stop;
  }
  expect_whole_labels(printed);
}

TEST_F(SpoolLockTest, TwoProcessesPrintingToOneSocketPrinterNeverMixLabels) {
  LoopbackPrinter printer(LoopbackPrinter::Behaviour::kReadsAll);
  Host a(dir_.path(), {printer.uri(), "a", std::to_string(kLabels)});
  Host b(dir_.path(), {printer.uri(), "b", std::to_string(kLabels)});
  ASSERT_TRUE(a.started() && b.started());
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);
  ASSERT_TRUE(printer.wait_for(2 * kLabels, std::chrono::seconds(10)));
  expect_whole_labels(printer.documents());
}

TEST_F(SpoolLockTest, HolderThatNeverPrintsIsWaitedForOnlyUpToTheBound) {
  Host holder(dir_.path(), {"file:" + dir_.file("holder.out"), "hold"});
  ASSERT_EQ(holder.line(), "held");
  ASSERT_EQ(OpenPort(("file:" + dir_.file("printer.out")).c_str()), 0);
  ScopedEnvironment bound("VELNOR_SPOOL_WAIT_MS", "300");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(VLN_ClearBuffer(), VLN_E_SPOOL_NOT_CREATED);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(GetErrState(), VLN_E_SPOOL_NOT_CREATED);
  // The holder's label is not touched: it is still in the file, and a submission sends nothing.
  EXPECT_EQ(escaped(read_file(spool_path())), escaped("N\r\nT10,10,0,1,1,1,N,\"held\"\r\n"));
  EXPECT_EQ(VLN_WritePrinter(), VLN_E_SPOOL_UNREADABLE);
  ClosePort();
  EXPECT_TRUE(file_exists(spool_path()));
  EXPECT_FALSE(file_exists(dir_.file("printer.out")) &&
               !read_file(dir_.file("printer.out")).empty());
}

TEST_F(SpoolLockTest, HolderKilledMidLabelReleasesTheDirectory) {
  Host holder(dir_.path(), {"file:" + dir_.file("holder.out"), "hold"});
  ASSERT_EQ(holder.line(), "held");
  holder.kill();
  holder.wait();
  ASSERT_EQ(OpenPort(("file:" + dir_.file("printer.out")).c_str()), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(VLN_ClearBuffer(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(VLN_PrintLabel(1, 1), 0);
  EXPECT_EQ(escaped(read_file(dir_.file("printer.out"))), escaped("N\r\nW1,1\r\n"));
}

}  // namespace
}  // namespace velnor::testing
