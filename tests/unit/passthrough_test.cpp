/*
 * Sends raw bytes into the spool file through Pulse, from memory, and OurSendFile, from a file,
 * and checks what arrives, how it is split and which results reach the last-error cell. The two
 * differ there: a successful Pulse sets the cell to 0, a successful OurSendFile leaves it alone.
 * File sends go out in chunks of 10240 bytes, and the tests find the chunk borders by failing one
 * write or read at a time. Each check measures the bytes added since the last mark().
 */
#include <filesystem>
#include <string>
#include <vector>

#include "port/paths.h"
#include "port/port_state.h"
#include "support/announced_length_files.h"
#include "support/port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // i * 13 alone would repeat every 256 bytes, and a chunk of 10240 is 40 times 256, so swapped
  // chunks would look the same. Adding i / 256 tells them apart: byte 0 is 0, byte 10240 is 40.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + i / 256) & 0xFF);
  return bytes;
}

class PassthroughTest : public PortTest {};

TEST_F(PassthroughTest, Pulse) {
  open_label();
  const std::string full = pattern(10241);
  // The length is given because the text holds a zero byte, where a plain literal would end.
  const std::string raw("A\0\r\nB", 5);
  struct Row {
    const char* what;
    const void* data;
    int length;
    int code;
    std::string bytes;
    int stored;  // the last-error cell afterwards; it holds -7 before
  };
  // The rows keep bare pointers into full and raw, which therefore have to outlive them. A length
  // over 10240 is refused without touching the cell, while a negative length or missing data is
  // stored as a short write.
  const std::vector<Row> rows = {
      {"10240", full.data(), 10240, 0, full.substr(0, 10240), 0},
      {"10241", full.data(), 10241, VLN_E_RAW_TOO_LONG, "", -7},
      {"zero bytes and line ends", raw.data(), 5, 0, raw, 0},
      {"length 0", raw.data(), 0, 0, "", 0},
      {"null, length 0", nullptr, 0, 0, "", 0},
      {"negative", raw.data(), -1, VLN_E_SPOOL_WRITE_SHORT, "", VLN_E_SPOOL_WRITE_SHORT},
      {"most negative", raw.data(), -2147483647 - 1, VLN_E_SPOOL_WRITE_SHORT, "",
       VLN_E_SPOOL_WRITE_SHORT},
      {"null, length 5", nullptr, 5, VLN_E_SPOOL_WRITE_SHORT, "", VLN_E_SPOOL_WRITE_SHORT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    velnor::port::store(-7);
    mark();
    EXPECT_EQ(Pulse(row.data, row.length, 12345), row.code);
    EXPECT_EQ(escaped(appended()), escaped(row.bytes));
    EXPECT_EQ(GetErrState(), row.stored);
  }
}

TEST_F(PassthroughTest, PulseWithoutSpoolFileOrPort) {
  EXPECT_EQ(Pulse("x", 1, 0), VLN_E_TRANSPORT_NOT_OPEN);
  EXPECT_EQ(GetErrState(), 0);
  ASSERT_NE(VLN_OpenPrinter(FakeSpooler::kPrinterName), 0);
  EXPECT_EQ(Pulse("x", 1, 0), VLN_E_TRANSPORT_NOT_OPEN) << "no work buffer without OpenPort";
  EXPECT_EQ(OurSendFile("x", 0), VLN_E_TRANSPORT_NOT_OPEN);
  // OpenPort would refuse with the already-open code while this printer is open.
  VLN_ClosePrinter();
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  EXPECT_EQ(Pulse("12345", 5, 0), VLN_E_SPOOL_WRITE_SHORT) << "no spool file yet";
  EXPECT_EQ(GetErrState(), VLN_E_SPOOL_WRITE_SHORT);
}

TEST_F(PassthroughTest, SendFileInChunks) {
  open_label();
  for (const std::size_t size : {0u, 10240u, 10241u, 20481u, 25000u}) {
    SCOPED_TRACE(size);
    const std::string bytes = pattern(size);
    const std::string file = dir_.file("data.bin");
    write_file(file, bytes);
    // Rounds up: 0 bytes need 0 chunks, 10240 need 1, 10241 need 2 and 25000 need 3.
    const long chunks = static_cast<long>((size + 10239) / 10240);

    velnor::port::store(-7);
    mark();
    fake_.faults().only({Call::kWrite});
    // Calls are counted from 1, so 0 fails none of them and just counts the writes.
    fake_.faults().fail_nth(0);
    EXPECT_EQ(OurSendFile(file.c_str(), 99), 0);
    EXPECT_EQ(fake_.faults().counted(), chunks) << "one write per chunk";
    fake_.faults().clear();
    EXPECT_EQ(appended(), bytes);
    EXPECT_EQ(GetErrState(), -7);

    // Failing the k-th write shows where each chunk ends; the chunks before stay.
    for (long k = 1; k <= chunks; ++k) {
      mark();
      fake_.faults().only({Call::kWrite});
      fake_.faults().fail_nth(k);
      EXPECT_EQ(OurSendFile(file.c_str(), 0), VLN_E_SPOOL_WRITE_SHORT);
      fake_.faults().clear();
      // For 25000 bytes and k = 3, the first two chunks stay, 20480 bytes.
      EXPECT_EQ(appended(), bytes.substr(0, static_cast<std::size_t>(k - 1) * 10240));
      EXPECT_EQ(GetErrState(), VLN_E_SPOOL_WRITE_SHORT);
    }
  }
}

TEST_F(PassthroughTest, SendFileFailures) {
  open_label();
  const std::string file = dir_.file("data.bin");
  write_file(file, pattern(25000));
  velnor::port::store(-7);
  EXPECT_EQ(OurSendFile(dir_.file("missing").c_str(), 0), VLN_E_FILE_NOT_OPENED);
  EXPECT_EQ(OurSendFile(nullptr, 0), VLN_E_FILE_NOT_OPENED);
  // A file that cannot be opened is reported by the result alone; the read failure below is stored
  // as well.
  EXPECT_EQ(GetErrState(), -7);
  EXPECT_EQ(appended(), "");

  fake_.faults().only({Call::kRead});
  fake_.faults().fail_nth(2);
  EXPECT_EQ(OurSendFile(file.c_str(), 0), VLN_E_SEND_FILE_READ_FAILED);
  fake_.faults().clear();
  EXPECT_EQ(GetErrState(), VLN_E_SEND_FILE_READ_FAILED);
  // The first chunk was already written when the second read failed, and it is not taken back.
  EXPECT_EQ(appended(), pattern(10240));
}

// The length taken when the call starts bounds the send: a file that grew meanwhile sends that
// many bytes, one that shrank sends what it holds.
TEST_F(PassthroughTest, SendFileSendsTheLengthItStartedWith) {
  open_label();
  const std::string file = dir_.file("data.bin");
  write_file(file, pattern(25000));
  for (const std::int64_t announced : {0, 1, 10240, 15000, 30000}) {
    SCOPED_TRACE(announced);
    AnnouncedLengthFiles files(fake_.files(), announced);
    platform::Platform os = fake_.platform();
    // Replaces the file layer alone; the other services remain those of the fake.
    platform::Platform announcing{files,    os.spooler, os.text, os.serial,
                                  os.boxes, os.memory,  os.host};
    // Declared last, so it ends before the objects it refers to, once per pass of the loop.
    platform::ScopedPlatform scope(announcing);
    mark();
    EXPECT_EQ(OurSendFile(file.c_str(), 0), 0);
    // substr() stops at the end of the data, so an announced 30000 expects the 25000 bytes there
    // are, and 15000 expects one full chunk and 4760 more.
    EXPECT_TRUE(appended() == pattern(25000).substr(0, static_cast<std::size_t>(announced)));
  }
}

// The spool file sent into itself would grow without end: refused under any of its names.
TEST_F(PassthroughTest, SendFileRefusesTheSpoolFile) {
  open_label();
  ASSERT_EQ(Pulse("abc", 3, 0), 0);
  // A hard link is the same file under an unrelated name, so comparing paths as text would not
  // find it.
  std::filesystem::create_hard_link(spool_path(), dir_.file("another name"));
  const std::string sep(1, port::kPathSeparator);
#if defined(_WIN32)
  constexpr int kRefused =
      VLN_E_FILE_NOT_OPENED;  // Windows refuses to share the file being written
#else
  // Here the file can be opened, so the refusal comes from recognising it as the spool file and
  // has a code of its own.
  constexpr int kRefused = VLN_E_SEND_FILE_IS_SPOOL_FILE;
#endif
  velnor::port::store(-7);
  for (const std::string& path : {spool_path(), dir_.path() + sep + "." + sep + "velnortemp.prn",
                                  dir_.file("another name")}) {
    SCOPED_TRACE(path);
    mark();
    EXPECT_EQ(OurSendFile(path.c_str(), 0), kRefused);
    EXPECT_EQ(appended(), "");
    EXPECT_EQ(GetErrState(), -7) << "not stored";
  }
  // Its copy is another file.
  write_file(dir_.file("copy"), spool_bytes());
  mark();
  EXPECT_EQ(OurSendFile(dir_.file("copy").c_str(), 0), 0);
  EXPECT_EQ(escaped(appended()), escaped("N\r\nabc"));
}

}  // namespace
}  // namespace velnor::testing
