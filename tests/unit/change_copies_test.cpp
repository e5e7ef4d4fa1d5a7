#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "port/paths.h"
#include "port/port_state.h"
#include "printfile/tags.h"
#include "support/port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

// Only an exact match has a code: a change of case, or a character missing or added, gives 0, and
// so does null. The blank entry follows the same rule: a tab and a space give 100, a tab alone 0.
TEST(TagClassifierTest, WholeTextsOnly) {
  struct Row {
    const char* text;
    int code;
  };
  const std::vector<Row> rows = {
      {"#BD#", 1},  {"#ED#", 2},  {"#BP#", 3},  {"#EP#", 4},  {"#YR#", 5},  {"#XA#", 6},
      {"qp", 7},    {"#CP#", 8},  {"#TG#", 9},  {"#TB#", 10}, {"#TC#", 11}, {"#DG#", 12},
      {"#DB#", 13}, {"#DC#", 14}, {"#CO#", 15}, {"ql", 16},   {"\t ", 100}, {"#bd#", 0},
      {"#BD", 0},   {"#BD##", 0}, {"qpx", 0},   {"q", 0},     {"", 0},      {"\t", 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(printfile::classify_tag(row.text), row.code) << escaped(row.text);
  }
  EXPECT_EQ(printfile::classify_tag(nullptr), 0);
}

class ChangeCopiesTest : public PortTest {
 protected:
  std::string print_file() const { return dir_.file("label.prn"); }
  // The library's temporaries left in directory ("PrnTmp" and a suffix; a file named "PrnTmp"
  // alone is a caller's).
  static std::vector<std::string> temporaries_in(const std::string& directory) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      const std::string name = entry.path().filename().string();
      // "PrnTmp" has six characters, so a name must be longer to count: "PrnTmp" itself is passed
      // over, "PrnTmpA" is found.
      if (name.size() > 6 && name.compare(0, 6, "PrnTmp") == 0) found.push_back(name);
    }
    return found;
  }
  std::vector<std::string> temporaries() const { return temporaries_in(dir_.path()); }
};

// Repeatable bytes, starting 7, 38, 69. As 31 is odd, the sequence runs through all 256 values
// before it repeats, so zeros, line ends and '#' are among them.
std::string binary(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  return bytes;
}

TEST_F(ChangeCopiesTest, CountIsReplaced) {
  open_label();
  const std::string data = "\r\nN\r\nA10,10,0,1,1,1,N,\"12\"\r\nW1,1\r\n";
  struct Row {
    const char* what;
    std::string before;
    int copies;
    std::string after;
  };
  // Only the run of digits directly after the tags is replaced. "#BD##CP#12" with 3 loses a byte,
  // with 150 it gains one, and before an X the number is simply inserted; the second number in
  // "12#CP#34" stays. The smallest int is written as a subtraction because 2147483648 does not fit
  // an int. The zero bytes need an explicit length, as a string built from the literal alone would
  // end at the first of them.
  const std::vector<Row> rows = {
      {"two digits by one", "#BD##CP#12" + data, 3, "#BD##CP#3" + data},
      {"two digits by three", "#BD##CP#12" + data, 150, "#BD##CP#150" + data},
      {"zero", "#BD##CP#12" + data, 0, "#BD##CP#0" + data},
      {"negative", "#BD##CP#7" + data, -12, "#BD##CP#-12" + data},
      {"extremes", "#BD##CP#000000000000001" + data, -2147483647 - 1, "#BD##CP#-2147483648" + data},
      {"no digits", "#BD##CP#X" + data, 7, "#BD##CP#7X" + data},
      {"ends after the digits", "#BD##CP#9999", 5, "#BD##CP#5"},
      {"ends after the tag", "#BD##CP#", 42, "#BD##CP#42"},
      {"later digits stay", "#BD##CP#12#CP#34", 8, "#BD##CP#8#CP#34"},
      {"digits across reads", "#BD##CP#" + std::string(25000, '5') + "Z" + binary(30000), 4,
       "#BD##CP#4Z" + binary(30000)},
      {"binary rest", "#BD##CP#1" + std::string("\0\0", 2) + binary(20481), 2,
       "#BD##CP#2" + std::string("\0\0", 2) + binary(20481)},
  };
  // A value that no call here should produce: if it is still there after the loop, ChangeCopies
  // has neither stored an error nor cleared one.
  velnor::port::store(-7);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(print_file(), row.before);
    EXPECT_EQ(ChangeCopies(print_file().c_str(), row.copies), 0);
    const std::string after = read_file(print_file());
    EXPECT_EQ(after.size(), row.after.size());
    // Compared as a bool, so that a failure prints 60 escaped bytes and not tens of thousands.
    EXPECT_TRUE(after == row.after) << escaped(after.substr(0, 60));
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(velnor::port::state().pending, 0u);
  }
  EXPECT_EQ(GetErrState(), -7) << "nothing is stored";
  EXPECT_EQ(appended(), "") << "the spool file is not touched";
}

TEST_F(ChangeCopiesTest, Refusals) {
  open_label();
  struct Row {
    const char* what;
    std::string content;  // of the print file
    int code;
  };
  // The first four bytes must be "#BD#" and the next four "#CP#", and the code names the first
  // that fails. A file too short is judged the same way: three bytes fail on the first tag, seven
  // on the second. The row with zeros gives its length, 9, to keep the bytes after them.
  const std::vector<Row> rows = {
      {"tags swapped", "#CP##BD#12\r\n", VLN_E_PRINT_FILE_NO_BD_TAG},
      {"empty", "", VLN_E_PRINT_FILE_NO_BD_TAG},
      {"three bytes", "#BD", VLN_E_PRINT_FILE_NO_BD_TAG},
      {"zero in the tag", std::string("qp\0\0#CP#1", 9), VLN_E_PRINT_FILE_NO_BD_TAG},
      {"second tag wrong", "#BD##BD#12\r\n", VLN_E_PRINT_FILE_NO_CP_TAG},
      {"seven bytes", "#BD##CP", VLN_E_PRINT_FILE_NO_CP_TAG},
      {"lower case", "#BD##cp#1", VLN_E_PRINT_FILE_NO_CP_TAG},
  };
  velnor::port::store(-7);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(print_file(), row.content);
    // A caller's file with the bare name of the temporaries lies beside the print file, to show
    // that cleaning up does not take it.
    write_file(dir_.file("PrnTmp"), "left from before");
    EXPECT_EQ(ChangeCopies(print_file().c_str(), 3), row.code);
    EXPECT_EQ(escaped(read_file(print_file())), escaped(row.content));
    EXPECT_TRUE(temporaries().empty()) << "the temporary is removed";
    EXPECT_EQ(read_file(dir_.file("PrnTmp")), "left from before") << "another file is not touched";
  }
  // A missing file and a null name give the same code.
  EXPECT_EQ(ChangeCopies(dir_.file("missing.prn").c_str(), 3), VLN_E_FILE_NOT_OPENED);
  EXPECT_EQ(ChangeCopies(nullptr, 3), VLN_E_FILE_NOT_OPENED);
  EXPECT_EQ(GetErrState(), -7);
}

TEST_F(ChangeCopiesTest, TemporaryCannotBeCreated) {
  open_label();
  const std::string content = "#BD##CP#12\r\nW1\r\n";
  write_file(print_file(), content);
  // Limited to the creation of the temporary, so that the next failure cannot land on an earlier
  // file call.
  fake_.faults().only({Call::kCreateUnique});
  fake_.faults().fail_next();
  EXPECT_EQ(ChangeCopies(print_file().c_str(), 3), VLN_E_PRINT_FILE_TEMPORARY_FAILED);
  fake_.faults().clear();
  EXPECT_EQ(read_file(print_file()), content);
  EXPECT_TRUE(temporaries().empty());
}

// The current directory has no part in the call: a print file named "PrnTmp", in any spelling
// and through any link, is patched like any other, and nothing else is touched.
TEST_F(ChangeCopiesTest, PrintFileNamedPrnTmp) {
  open_label();
  const std::filesystem::path before_dir = std::filesystem::current_path();
  // The relative spellings below are resolved from the current directory, so the process moves
  // into the temporary one and goes back at the end.
  std::filesystem::current_path(dir_.path());
  const std::string sep(1, port::kPathSeparator);
  const std::string here = std::filesystem::path(dir_.path()).filename().string();
  const std::vector<std::string> spellings = {
      "PrnTmp", "." + sep + "PrnTmp", "." + sep + sep + "PrnTmp",
      ".." + sep + here + sep + "PrnTmp", dir_.file("PrnTmp")};
  const std::string rest = "\r\n" + binary(12000);
  int copies = 1;
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    write_file(dir_.file("PrnTmp"), "#BD##CP#99" + rest);
    // Each spelling gets its own number, 2 to 6, and the file starts from 99 each time, so a call
    // that patched nothing cannot pass.
    EXPECT_EQ(ChangeCopies(spelling.c_str(), ++copies), 0);
    EXPECT_TRUE(read_file(dir_.file("PrnTmp")) == "#BD##CP#" + std::to_string(copies) + rest);
    EXPECT_TRUE(temporaries().empty());
  }
  std::filesystem::current_path(before_dir);
}

TEST_F(ChangeCopiesTest, NeedsAnOpenPort) {
  write_file(print_file(), "#BD##CP#1");
  EXPECT_EQ(ChangeCopies(print_file().c_str(), 3), VLN_E_TRANSPORT_NOT_OPEN);
  // The refusal comes before any file is opened.
  EXPECT_TRUE(fake_.files().paths_opened().empty());
  // Unlike OpenPort, this call reports success with a nonzero value. It opens a printer but not
  // the port, and ChangeCopies still refuses.
  ASSERT_NE(VLN_OpenPrinter(FakeSpooler::kPrinterName), 0);
  EXPECT_EQ(ChangeCopies(print_file().c_str(), 3), VLN_E_TRANSPORT_NOT_OPEN)
      << "no buffers without OpenPort";
  VLN_ClosePrinter();
  EXPECT_EQ(GetErrState(), 0);
  EXPECT_EQ(read_file(print_file()), "#BD##CP#1");
}

// Fails every file call in turn: after each run the print file is whole, old or new, and the
// temporary is gone unless removing it was the call that failed.
TEST_F(ChangeCopiesTest, FaultSweep) {
  open_label();
  const std::string before = "#BD##CP#12\r\n" + binary(25000);
  const std::string after = "#BD##CP#345\r\n" + binary(25000);
  const std::set<int> allowed = {0,
                                 VLN_E_FILE_NOT_OPENED,
                                 VLN_E_PRINT_FILE_TEMPORARY_FAILED,
                                 VLN_E_PRINT_FILE_READ_FAILED,
                                 VLN_E_PRINT_FILE_WRITE_FAILED,
                                 VLN_E_PRINT_FILE_NOT_REPLACED};
  std::set<int> seen;
  fake_.faults().only({Call::kCurrentDirectory, Call::kCreate, Call::kWrite, Call::kClose,
                       Call::kRemove, Call::kOpen, Call::kLength, Call::kRead, Call::kFlush,
                       Call::kRename, Call::kIdentity, Call::kFinalPath, Call::kCreateUnique,
                       Call::kCopyAttributes, Call::kAllocate});
  for (FaultSweep sweep(fake_.faults()); sweep.next();) {
    SCOPED_TRACE(sweep.n());
    write_file(print_file(), before);
    fake_.faults().clear_log();
    sweep.arm();
    const int result = ChangeCopies(print_file().c_str(), 345);
    const bool injected = sweep.disarm();
    seen.insert(result);
    EXPECT_TRUE(allowed.count(result)) << result;
    const std::string now = read_file(print_file());
    if (result == 0) {
      EXPECT_TRUE(now == after) << "new content expected, " << now.size() << " bytes";
    } else {
      EXPECT_TRUE(now == before) << "old content expected, " << now.size() << " bytes";
    }
    bool remove_failed = false;
    for (const std::string& call : fake_.faults().log()) remove_failed |= call == "remove!";
    for (const std::string& name : temporaries()) {
      EXPECT_TRUE(remove_failed) << name << " left behind";
      std::filesystem::remove(dir_.file(name));
    }
    EXPECT_EQ(fake_.files().open_handles(), 1u) << "only the spool file stays open";
    EXPECT_EQ(fake_.memory().live_blocks(), 2u) << "only the two port buffers stay";
    if (!injected) {
      EXPECT_EQ(result, 0);
    }
  }
  for (int code :
       {VLN_E_FILE_NOT_OPENED, VLN_E_PRINT_FILE_TEMPORARY_FAILED, VLN_E_PRINT_FILE_READ_FAILED,
        VLN_E_PRINT_FILE_WRITE_FAILED, VLN_E_PRINT_FILE_NOT_REPLACED})
    EXPECT_TRUE(seen.count(code)) << code;
}

}  // namespace
}  // namespace velnor::testing
