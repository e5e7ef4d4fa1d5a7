// velnor-merge as users run it: the mapping shown first; the batch sent through the driver
// library to a network printer is the file --out writes; pictures named by row and column; a
// row that cannot be printed as written stops everything before a byte is sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "merge/merge.h"
#include "support/files.h"
#include "support/posix/loopback_printer.h"
#include "support/posix/real_port_fixture.h"

namespace velnor::testing {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome run_merge(const std::vector<std::string>& arguments) {
  std::vector<std::string> copies = {VELNOR_MERGE_PROGRAM};
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open("merge.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open("merge.err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file("merge.out"),
          read_file("merge.err")};
}

const std::string kForm = std::string(VELNOR_MERGE_DATA) + "/shipping_form.prn";
const std::string kRows = std::string(VELNOR_MERGE_DATA) + "/shipping_rows.csv";

class MergeCliTest : public RealPortTest {};

TEST_F(MergeCliTest, BatchReachesThePrinterAsWrittenWithAPicturePerRow) {
  LoopbackPrinter printer;
  const Outcome run = run_merge({kForm, kRows, "--printer", printer.uri(), "--out", "batch.prn",
                                 "--preview", "pictures", "--name-column", "Parcel"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find("drew")),
            "form \"SHIP\", 20 rows\n"
            "  V00 \"Name\" (30 bytes) <- column \"Name\"\n"
            "  V01 \"Street\" (40 bytes) <- column \"Street\"\n"
            "  V02 \"Town\" (30 bytes) <- column \"Town\"\n"
            "  V03 \"Parcel\" (16 bytes) <- column \"Parcel\"\n"
            "  C0 \"Box\" (4 digits) <- column \"Box\"\n");
  ASSERT_TRUE(printer.wait_for(1, std::chrono::seconds(10)));
  std::string error;
  const auto form = merge::read_form(read_file(kForm), &error);
  const auto table = merge::read_rows(read_file(kRows), &error);
  const auto mapping = merge::map_columns(*form, *table, &error);
  const std::string batch = merge::batch_job(*form, *table, *mapping);
  EXPECT_EQ(escaped(printer.documents().at(0)), escaped(batch));
  EXPECT_EQ(escaped(read_file("batch.prn")), escaped(batch));
  // The golden batch, which the Windows program must make too.
  EXPECT_EQ(escaped(batch),
            escaped(read_file(std::string(VELNOR_MERGE_DATA) + "/shipping_batch.prn")));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("pictures")) {
    names.push_back(entry.path().filename());
  }
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 20u);
  EXPECT_EQ(names.front(), "01-SHP0000042000.png");
  EXPECT_EQ(names.back(), "20-SHP0000042019.png");
}

TEST_F(MergeCliTest, RowThatCannotBePrintedStopsTheBatchBeforeAnythingIsSent) {
  LoopbackPrinter printer;
  std::string rows = read_file(kRows);
  rows += "Q. Longer Than Thirty Bytes Of Name,1 Road,Town,SHP1,21\r\n";
  write_file("rows.csv", rows);
  const Outcome run =
      run_merge({kForm, "rows.csv", "--printer", printer.uri(), "--out", "batch.prn"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "velnor-merge: row 21, column \"Name\": the value has 35 bytes, more than the 30 "
            "bytes of V00\n"
            "velnor-merge: nothing printed: the rows above cannot be printed as written\n");
  EXPECT_FALSE(std::filesystem::exists("batch.prn"));
  EXPECT_FALSE(printer.wait_for(1, std::chrono::milliseconds(300)));
  EXPECT_EQ(printer.byte_count(), 0u);
}

}  // namespace
}  // namespace velnor::testing
