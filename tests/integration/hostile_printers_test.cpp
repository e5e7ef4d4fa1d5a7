// Printers and files that would stop or kill the host: FIFOs without a reader or a writer,
// readers that go away, files that never end. Every call returns within its bound, with a
// failure code where nothing was delivered, and the host process lives on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/posix/real_port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

using Clock = std::chrono::steady_clock;

bool sigpipe_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

class HostilePrintersTest : public RealPortTest {
 protected:
  void SetUp() override {
    RealPortTest::SetUp();
    fifo_ = dir_.file("printer.fifo");
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
  }
  // The two ways of naming the FIFO as a printer.
  std::vector<std::string> fifo_printers() const { return {"file:" + fifo_, fifo_}; }
  std::string fifo_;
};

TEST_F(HostilePrintersTest, FifoWithoutReaderFailsTheOpeningAtOnce) {
  for (const std::string& name : fifo_printers()) {
    SCOPED_TRACE(name);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(OpenPort(name.c_str()), VLN_E_PRINTER_OPEN_FAILED);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  }
}

// The reader goes before the label is written: the write fails, no SIGPIPE reaches the host,
// whatever the host's own mask; one the host had pending before stays pending.
TEST_F(HostilePrintersTest, ReaderThatWentFailsTheWriteAndRaisesNoSignal) {
  // The default disposition, whatever this process inherited: a SIGPIPE would end it.
  struct sigaction deflt = {};
  deflt.sa_handler = SIG_DFL;
  struct sigaction inherited;
  ASSERT_EQ(::sigaction(SIGPIPE, &deflt, &inherited), 0);
  for (const bool host_has_one_pending : {false, true}) {
    for (const std::string& name : fifo_printers()) {
      SCOPED_TRACE(name + (host_has_one_pending ? ", host signal pending" : ""));
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      sigset_t host_mask;
      if (host_has_one_pending) {
        ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &pipe, &host_mask), 0);
        ASSERT_EQ(::raise(SIGPIPE), 0);
      }
      const int reader = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
      ASSERT_EQ(OpenPort(name.c_str()), 0);
      ::close(reader);
      EXPECT_EQ(print_label("A10,10,0,1,1,1,N,\"gone\"\r\n"), VLN_E_WRITE_REFUSED);
      ClosePort();
      EXPECT_EQ(sigpipe_pending(), host_has_one_pending);
      if (host_has_one_pending) {
        int taken = 0;
        ASSERT_EQ(::sigwait(&pipe, &taken), 0);
        ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &host_mask, nullptr), 0);
      }
      struct sigaction after;
      ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &after), 0);
      EXPECT_EQ(after.sa_handler, SIG_DFL) << "the host's disposition is not changed";
    }
  }
  ::sigaction(SIGPIPE, &inherited, nullptr);
}

// OurSendFile of files that never end, or never begin, returns at once.
TEST_F(HostilePrintersTest, SendFileOfFilesWithoutEnd) {
  ASSERT_EQ(OpenPort(("file:" + dir_.file("printer.out")).c_str()), 0);
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  struct Row {
    std::string path;
    int code;
  };
  const std::vector<Row> rows = {
      {"/dev/zero", 0},  // no length: nothing is sent
      {fifo_, 0},        // no writer: neither the open nor a read waits
      {"./velnortemp.prn", VLN_E_SEND_FILE_IS_SPOOL_FILE},  // the spool file itself
      {"../" + dir_.path().substr(dir_.path().rfind('/') + 1) + "/velnortemp.prn",
       VLN_E_SEND_FILE_IS_SPOOL_FILE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(OurSendFile(row.path.c_str(), 0), row.code);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  }
  EXPECT_EQ(escaped(read_file(spool_path())), escaped("N\r\n"));
}

}  // namespace
}  // namespace velnor::testing
