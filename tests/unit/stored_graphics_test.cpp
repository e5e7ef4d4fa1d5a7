#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "port/port_state.h"
#include "support/announced_length_files.h"
#include "support/port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

// The longest name the commands accept, 16 characters; kName17 is one over and is refused by draw,
// delete and download alike.
const char kName16[] = "ABCDEFGHIJKLMNOP";
const char kName17[] = "ABCDEFGHIJKLMNOPQ";

class StoredGraphicsTest : public PortTest {
 protected:
  // Returns the full path, which the download takes. Loops that pass the same name again rely on
  // the new bytes replacing the old ones.
  std::string graphic(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    write_file(path, bytes);
    return path;
  }
};

// The i / 251 term keeps the sequence from repeating every 256 bytes: byte 0 is 0, while byte
// 10240, the first of the second chunk, is 71680 + 40 = 71720, or 40 in the low eight bits. A
// chunk sent twice or out of order therefore changes the comparison.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

TEST_F(StoredGraphicsTest, CommandsAppendTheirLines) {
  open_label();
  // The explicit length of 10 keeps the zero byte, which would otherwise end the string after
  // "PCX". The expected download rows carry lengths for the same reason: 12 bytes of header and 10
  // of data make 22.
  const std::string file = graphic("logo.pcx", std::string("PCX\0\r\ndata", 10));
  struct Row {
    const char* what;
    std::function<int()> call;
    std::string bytes;
  };
  // The "draw 1" row writes the lowest int as -2147483647 - 1 because 2147483648 does not fit an
  // int literal. It also shows that a backslash in a name is written unescaped.
  const std::vector<Row> rows = {
      {"draw", [] { return VLN_DrawPcxGraphics(-5, 10, "LOGO"); }, "GG-5,10,\"LOGO\"\r\n"},
      {"draw 16", [] { return VLN_DrawPcxGraphics(0, 0, kName16); },
       "GG0,0,\"ABCDEFGHIJKLMNOP\"\r\n"},
      {"draw 1", [] { return VLN_DrawPcxGraphics(2147483647, -2147483647 - 1, "\\"); },
       "GG2147483647,-2147483648,\"\\\"\r\n"},
      {"list", [] { return VLN_PcxGraphicsList(); }, "GI\r\n"},
      {"delete *", [] { return VLN_PcxGraphicsDel("*"); }, "GK\"*\"\r\n"},
      {"delete 16", [] { return VLN_PcxGraphicsDel(kName16); }, "GK\"ABCDEFGHIJKLMNOP\"\r\n"},
      {"download", [&] { return VLN_PcxGraphicsDownload("LOGO", file.c_str()); },
       std::string("GM\"LOGO\"10\r\nPCX\0\r\ndata", 22)},
      {"download 16", [&] { return VLN_PcxGraphicsDownload(kName16, file.c_str()); },
       std::string("GM\"ABCDEFGHIJKLMNOP\"10\r\nPCX\0\r\ndata", 34)},
  };
  // Stored once for all rows: each success has to leave the cell alone, so the value must survive
  // the whole loop.
  velnor::port::store(-77);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    mark();
    EXPECT_EQ(row.call(), 0);
    EXPECT_EQ(escaped(appended()), escaped(row.bytes));
    EXPECT_EQ(GetErrState(), -77) << "a success leaves the cell";
  }
}

TEST_F(StoredGraphicsTest, RefusalsAppendNothing) {
  open_label();
  const std::string file = graphic("logo.pcx", "PCX");
  const std::string missing = dir_.file("missing.pcx");
  struct Row {
    const char* what;
    std::function<int()> call;
    int code;
    // Empty for all rows but the three "print missing" ones: PrintPCX appends its delete command
    // before the download finds that the file cannot be opened, and that command is not taken
    // back.
    std::string bytes;  // what stays appended
  };
  // PrintPCX takes the last 15 characters of the path as the name, one fewer than a name may have.
  // The 15-character "/nowhere/ab.pcx" is used whole, the 16-character path loses its leading
  // slash, and the 20-character one loses "12345".
  const std::vector<Row> rows = {
      {"draw 17", [] { return VLN_DrawPcxGraphics(1, 2, kName17); }, VLN_E_PCX_DRAW_NAME_REFUSED,
       ""},
      {"draw empty", [] { return VLN_DrawPcxGraphics(1, 2, ""); }, VLN_E_PCX_DRAW_NAME_REFUSED, ""},
      {"draw null", [] { return VLN_DrawPcxGraphics(1, 2, nullptr); }, VLN_E_PCX_DRAW_NAME_REFUSED,
       ""},
      {"delete 17", [] { return VLN_PcxGraphicsDel(kName17); }, VLN_E_PCX_DEL_NAME_REFUSED, ""},
      {"delete empty", [] { return VLN_PcxGraphicsDel(""); }, VLN_E_PCX_DEL_NAME_REFUSED, ""},
      {"delete null", [] { return VLN_PcxGraphicsDel(nullptr); }, VLN_E_PCX_DEL_NAME_REFUSED, ""},
      {"download 17", [&] { return VLN_PcxGraphicsDownload(kName17, file.c_str()); },
       VLN_E_PCX_DOWNLOAD_NAME_REFUSED, ""},
      {"download empty", [&] { return VLN_PcxGraphicsDownload("", file.c_str()); },
       VLN_E_PCX_DOWNLOAD_NAME_REFUSED, ""},
      {"download null", [&] { return VLN_PcxGraphicsDownload(nullptr, file.c_str()); },
       VLN_E_PCX_DOWNLOAD_NAME_REFUSED, ""},
      {"download missing", [&] { return VLN_PcxGraphicsDownload("A", missing.c_str()); },
       VLN_E_PCX_FILE_NOT_OPENED, ""},
      {"download null path", [] { return VLN_PcxGraphicsDownload("A", nullptr); },
       VLN_E_PCX_FILE_NOT_OPENED, ""},
      {"download directory", [&] { return VLN_PcxGraphicsDownload("A", dir_.path().c_str()); },
       VLN_E_PCX_FILE_NOT_OPENED, ""},
      {"print empty", [] { return VLN_PrintPCX(1, 2, ""); }, VLN_E_PRINT_PCX_FAILED, ""},
      {"print null", [] { return VLN_PrintPCX(1, 2, nullptr); }, VLN_E_PRINT_PCX_FAILED, ""},
      {"print missing 15", [] { return VLN_PrintPCX(1, 2, "/nowhere/ab.pcx"); },
       VLN_E_PRINT_PCX_FAILED, "GK\"/nowhere/ab.pcx\"\r\n"},
      {"print missing 16", [] { return VLN_PrintPCX(1, 2, "/nowhere/abc.pcx"); },
       VLN_E_PRINT_PCX_FAILED, "GK\"nowhere/abc.pcx\"\r\n"},
      {"print missing 20", [] { return VLN_PrintPCX(1, 2, "12345abcdefghijklmno"); },
       VLN_E_PRINT_PCX_FAILED, "GK\"abcdefghijklmno\"\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Reset for each row, so that a code left by the row before cannot pass for one stored by this
    // call. For the print rows the cell must end with the print's own code, not the one of the
    // download inside it.
    velnor::port::store(0);
    mark();
    EXPECT_EQ(row.call(), row.code);
    EXPECT_EQ(GetErrState(), row.code);
    EXPECT_EQ(escaped(appended()), escaped(row.bytes));
  }
}

TEST_F(StoredGraphicsTest, NotOpenCodesAreNotStored) {
  const std::string file = graphic("logo.pcx", "PCX");
  EXPECT_EQ(VLN_DrawPcxGraphics(0, 0, "A"), VLN_E_PCX_DRAW_NOT_OPEN);
  EXPECT_EQ(VLN_PcxGraphicsList(), VLN_E_PCX_LIST_NOT_OPEN);
  EXPECT_EQ(VLN_PcxGraphicsDel("A"), VLN_E_PCX_DEL_NOT_OPEN);
  EXPECT_EQ(VLN_PcxGraphicsDownload("A", file.c_str()), VLN_E_PCX_DOWNLOAD_NOT_OPEN);
  EXPECT_EQ(VLN_PrintPCX(0, 0, file.c_str()), VLN_E_PRINT_PCX_NOT_OPEN);
  EXPECT_EQ(GetErrState(), 0);
  // The not-open check comes before any file access, even for the two calls that were given a
  // graphic that exists.
  EXPECT_TRUE(fake_.files().paths_opened().empty());
}

// The three commands differ here: draw stores its no-memory code, while delete and download return
// theirs and leave the seeded 5 in the cell.
TEST_F(StoredGraphicsTest, NameCopyWithoutMemory) {
  open_label();
  const std::string file = graphic("logo.pcx", "PCX");
  struct Row {
    const char* what;
    std::function<int()> call;
    int code;
    int stored;
  };
  const std::vector<Row> rows = {
      {"draw", [] { return VLN_DrawPcxGraphics(0, 0, "A"); }, VLN_E_PCX_DRAW_NO_MEMORY,
       VLN_E_PCX_DRAW_NO_MEMORY},
      {"delete", [] { return VLN_PcxGraphicsDel("A"); }, VLN_E_PCX_DEL_NO_MEMORY, 5},
      {"download", [&] { return VLN_PcxGraphicsDownload("A", file.c_str()); },
       VLN_E_PCX_DOWNLOAD_NO_MEMORY, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    velnor::port::store(5);
    fake_.faults().only({Call::kAllocate});
    // Armed anew for each row; the allocation that fails is the first one the call makes, and
    // nothing may have been appended by then.
    fake_.faults().fail_next();
    EXPECT_EQ(row.call(), row.code);
    fake_.faults().clear();
    EXPECT_EQ(GetErrState(), row.stored);
    EXPECT_EQ(appended(), "");
  }
}

TEST_F(StoredGraphicsTest, AppendFailures) {
  open_label();
  const std::string file = graphic("logo.pcx", pattern(25000));
  // The name PrintPCX derives from this path. The path has to be at least 15 characters long, or
  // the subtraction wraps round and substr throws.
  const std::string name = file.substr(file.size() - 15);
  struct Row {
    const char* what;
    std::function<int()> call;
    // Counted from 1 within the call. The 25000 bytes go out as chunks of 10240, 10240 and 4520,
    // so a download makes four writes: the header, then the chunks. Write 3 is the second chunk,
    // which leaves the header and 10240 bytes behind. A print puts its delete in front, so its
    // writes are delete 1, header 2, chunks 3 to 5 and place 6.
    long failing_write;
    int code;
    std::string bytes;
  };
  const std::vector<Row> rows = {
      {"draw", [] { return VLN_DrawPcxGraphics(0, 0, "A"); }, 1, VLN_E_PCX_DRAW_APPEND_FAILED, ""},
      {"list", [] { return VLN_PcxGraphicsList(); }, 1, VLN_E_PCX_LIST_APPEND_FAILED, ""},
      {"delete", [] { return VLN_PcxGraphicsDel("A"); }, 1, VLN_E_PCX_DEL_APPEND_FAILED, ""},
      {"download header", [&] { return VLN_PcxGraphicsDownload("A", file.c_str()); }, 1,
       VLN_E_PCX_DOWNLOAD_APPEND_FAILED, ""},
      {"download chunk", [&] { return VLN_PcxGraphicsDownload("A", file.c_str()); }, 3,
       VLN_E_PCX_DOWNLOAD_APPEND_FAILED, "GM\"A\"25000\r\n" + pattern(25000).substr(0, 10240)},
      {"print at delete", [&] { return VLN_PrintPCX(0, 0, file.c_str()); }, 1,
       VLN_E_PRINT_PCX_FAILED, ""},
      // A place that fails leaves the delete and the download in the spool file.
      {"print at place", [&] { return VLN_PrintPCX(0, 0, file.c_str()); }, 6,
       VLN_E_PRINT_PCX_FAILED,
       "GK\"" + name + "\"\r\nGM\"" + name + "\"25000\r\n" + pattern(25000)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Gives each row a fresh spool file. It must run before the faults are armed, since its own
    // first command is a write as well.
    ASSERT_EQ(VLN_ClearBuffer(), 0);
    mark();
    fake_.faults().only({Call::kWrite});
    fake_.faults().fail_nth(row.failing_write);
    EXPECT_EQ(row.call(), row.code);
    fake_.faults().clear();
    EXPECT_EQ(GetErrState(), row.code);
    EXPECT_EQ(escaped(appended()), escaped(row.bytes));
  }
}

// The download announces the length, then sends chunks of 10240 bytes; failing the k-th write
// shows where each chunk ends in the spool file.
TEST_F(StoredGraphicsTest, DownloadChunkBoundaries) {
  open_label();
  for (const std::size_t size : {0u, 10240u, 10241u, 20481u}) {
    SCOPED_TRACE(size);
    const std::string bytes = pattern(size);
    const std::string file = graphic("g.pcx", bytes);
    const std::string header = "GM\"G\"" + std::to_string(size) + "\r\n";
    // Division rounded up: 0 bytes give no chunk, 10240 give one, 10241 give two and 20481 give
    // three, the last holding a single byte.
    const long chunks = static_cast<long>((size + 10239) / 10240);

    ASSERT_EQ(VLN_ClearBuffer(), 0);
    mark();
    fake_.faults().only({Call::kWrite});
    // Zero matches no write, so nothing fails, yet the writes are still counted for the check
    // below.
    fake_.faults().fail_nth(0);
    EXPECT_EQ(VLN_PcxGraphicsDownload("G", file.c_str()), 0);
    EXPECT_EQ(fake_.faults().counted(), 1 + chunks) << "one write per chunk";
    fake_.faults().clear();
    EXPECT_EQ(escaped(appended()), escaped(header + bytes));

    // Write 1 is the header, so chunk failures start at 2, with k - 2 whole chunks already in the
    // file. For 20481 bytes, k = 4 leaves 20480 of them. An empty graphic skips this loop.
    for (long k = 2; k <= 1 + chunks; ++k) {
      ASSERT_EQ(VLN_ClearBuffer(), 0);
      mark();
      fake_.faults().only({Call::kWrite});
      fake_.faults().fail_nth(k);
      EXPECT_EQ(VLN_PcxGraphicsDownload("G", file.c_str()), VLN_E_PCX_DOWNLOAD_APPEND_FAILED);
      fake_.faults().clear();
      EXPECT_EQ(appended(), header + bytes.substr(0, static_cast<std::size_t>(k - 2) * 10240));
    }
  }
}

TEST_F(StoredGraphicsTest, DownloadReadAndLengthFailures) {
  open_label();
  const std::string file = graphic("g.pcx", pattern(15000));
  fake_.faults().only({Call::kLength});
  fake_.faults().fail_next();
  EXPECT_EQ(VLN_PcxGraphicsDownload("G", file.c_str()), VLN_E_PCX_FILE_LENGTH_FAILED);
  EXPECT_EQ(GetErrState(), VLN_E_PCX_FILE_LENGTH_FAILED);
  EXPECT_EQ(appended(), "");

  // A length that does not fit the signed 32-bit decimal of the header (a sparse file).
  const std::string huge = dir_.file("huge.pcx");
  write_file(huge, "");
  // 2147483648 bytes, one more than a signed 32-bit value holds. Resizing sets the length without
  // writing that much data.
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 31);
  EXPECT_EQ(VLN_PcxGraphicsDownload("G", huge.c_str()), VLN_E_PCX_FILE_LENGTH_FAILED);
  EXPECT_EQ(appended(), "");

  fake_.faults().only({Call::kRead});
  // The second read fails after the header has announced 15000 bytes and the first chunk has been
  // appended; both stay in the spool file.
  fake_.faults().fail_nth(2);
  EXPECT_EQ(VLN_PcxGraphicsDownload("G", file.c_str()), VLN_E_PCX_FILE_READ_FAILED);
  fake_.faults().clear();
  EXPECT_EQ(GetErrState(), VLN_E_PCX_FILE_READ_FAILED);
  EXPECT_EQ(appended(), "GM\"G\"15000\r\n" + pattern(15000).substr(0, 10240));
}

// A file that delivers fewer bytes than its length announced is made up with zero bytes to
// exactly that length, however many chunks are missing: the printer takes the announced count
// as image data, and a shortfall would swallow the commands that follow.
TEST_F(StoredGraphicsTest, DownloadOfAShrunkFileSendsTheAnnouncedLength) {
  struct Case {
    const char* name;
    std::size_t held, announced;
  };
  // In the first case the second chunk holds 60 bytes of the file and 9700 zeros. In the second,
  // 5000 bytes are followed by 40000 zeros, so four of the five chunks are nothing but zeros. In
  // the third all 20481 bytes are made up.
  const Case cases[] = {
      {"within the last chunk", 10300, 20000},
      {"several chunks short", 5000, 45000},
      {"emptied", 0, 20481},
  };
  open_label();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = pattern(c.held);
    const std::string file = graphic("g.pcx", bytes);
    AnnouncedLengthFiles files(fake_.files(), static_cast<std::int64_t>(c.announced));
    // Only the file service is replaced; the others are the fixture's own, so the port opened
    // above goes on working with them.
    platform::Platform shrinking{files,         fake_.spooler(), fake_.text(), fake_.serial(),
                                 fake_.boxes(), fake_.memory(),  fake_.host()};
    // Declared after files and shrinking, so it is destroyed before them at the end of each pass.
    const platform::ScopedPlatform scope(shrinking);
    velnor::port::store(-77);
    mark();
    EXPECT_EQ(VLN_PcxGraphicsDownload("G", file.c_str()), 0);
    EXPECT_EQ(GetErrState(), -77);
    const std::string header = "GM\"G\"" + std::to_string(c.announced) + "\r\n";
    ASSERT_EQ(appended().size(), header.size() + c.announced);
    EXPECT_EQ(escaped(appended()),
              escaped(header + bytes + std::string(c.announced - c.held, '\0')));
  }
}

TEST_F(StoredGraphicsTest, PrintPcxRunsDeleteDownloadPlace) {
  open_label();
  const std::string file = graphic("label-logo.pcx", "PCXDATA");
  // "label-logo.pcx" has 14 characters, so the 15-character name also takes in the path separator
  // before it.
  const std::string name = file.substr(file.size() - 15);
  velnor::port::store(-9);
  EXPECT_EQ(VLN_PrintPCX(-3, 44, file.c_str()), 0);
  EXPECT_EQ(GetErrState(), -9);
  // The image bytes are followed directly by the place command, with no line end between them: the
  // printer knows where the image stops from the announced 7 alone.
  EXPECT_EQ(escaped(appended()), escaped("GK\"" + name + "\"\r\nGM\"" + name +
                                         "\"7\r\nPCXDATAGG-3,44,\"" + name + "\"\r\n"));
}

// Every injected failure of a download ends in a code of the contract, with the file closed,
// the name copy released and the port still working.
TEST_F(StoredGraphicsTest, DownloadFaultSweep) {
  open_label();
  const std::string file = graphic("g.pcx", pattern(21000));
  const std::set<int> allowed = {0,
                                 VLN_E_PCX_DOWNLOAD_NO_MEMORY,
                                 VLN_E_PCX_FILE_NOT_OPENED,
                                 VLN_E_PCX_DOWNLOAD_APPEND_FAILED,
                                 VLN_E_PCX_FILE_LENGTH_FAILED,
                                 VLN_E_PCX_FILE_READ_FAILED};
  for (FaultSweep sweep(fake_.faults()); sweep.next();) {
    SCOPED_TRACE(sweep.n());
    ASSERT_EQ(VLN_ClearBuffer(), 0);
    mark();
    sweep.arm();
    const int result = VLN_PcxGraphicsDownload("G", file.c_str());
    const bool injected = sweep.disarm();
    EXPECT_TRUE(allowed.count(result)) << result;
    EXPECT_EQ(fake_.files().open_handles(), 1u) << "only the spool file stays open";
    EXPECT_EQ(fake_.memory().live_blocks(), 2u) << "only the two port buffers stay";
    if (!injected) {
      EXPECT_EQ(result, 0);
    }
  }
  mark();
  EXPECT_EQ(VLN_PcxGraphicsList(), 0);
  EXPECT_EQ(appended(), "GI\r\n");
}

}  // namespace
}  // namespace velnor::testing
