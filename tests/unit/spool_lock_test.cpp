// The spool directory's lock and VELNOR_SPOOL_DIR on the fake platform: when the lock is taken
// and let go, what a label does when another process holds the directory, and where the spool
// file and the temporary PCX file are made.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>

#include "port/port_state.h"
#include "support/port_fixture.h"
#include "truetype/pcx.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SpoolLockTest : public PortTest {
 protected:
  std::multiset<std::string> held() { return fake_.host().held(); }
  std::multiset<std::string> only(const std::string& directory) { return {directory}; }
  // A one-line PCX download through the temporary file.
  int download_bitmap() {
    const unsigned char pixels[2] = {0xFF, 0x00};
    return truetype::PcxGraphicsDownloadBitmap({8, 2, 1}, pixels, "G");
  }
};

TEST_F(SpoolLockTest, LabelHoldsTheDirectoryFromClearBufferToSubmission) {
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  EXPECT_THAT(held(), IsEmpty());
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  EXPECT_EQ(held(), only(dir_.path()));
  // The library's own calls never wait on the lock they hold.
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  ASSERT_EQ(VLN_DrawText(1, 2, 0, 'A', 1, 1, 'N', "x"), 0);
  ASSERT_EQ(download_bitmap(), 0);
  EXPECT_THAT(fake_.host().waits(), ElementsAre(10000u));
  ASSERT_EQ(VLN_PrintLabel(1, 1), 0);
  EXPECT_THAT(held(), IsEmpty());
  // A repeated submission takes the lock for its read and lets it go again.
  ASSERT_EQ(VLN_WritePrinter(), 0);
  EXPECT_THAT(held(), IsEmpty());
  ASSERT_EQ(submitted_documents().size(), 2u);
  EXPECT_EQ(submitted_documents()[1].bytes, submitted_documents()[0].bytes);
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  EXPECT_EQ(held(), only(dir_.path()));
  ClosePort();
  EXPECT_THAT(held(), IsEmpty());
}

TEST_F(SpoolLockTest, DirectoryHeldElsewhereRefusesTheLabelAndLeavesTheOtherOneAlone) {
  write_file(spool_path(), "N\r\nanother process's label\r\n");
  fake_.host().hold_elsewhere(dir_.path());
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  EXPECT_EQ(VLN_ClearBuffer(), VLN_E_SPOOL_NOT_CREATED);
  EXPECT_EQ(GetErrState(), VLN_E_SPOOL_NOT_CREATED);
  EXPECT_EQ(VLN_DrawText(1, 2, 0, 'A', 1, 1, 'N', "x"), VLN_E_TEXT_APPEND_FAILED);
  EXPECT_EQ(VLN_WritePrinter(), VLN_E_SPOOL_UNREADABLE);
  EXPECT_EQ(download_bitmap(), VLN_E_PCX_TEMPORARY_FAILED);
  EXPECT_THAT(submitted_documents(), IsEmpty());
  ClosePort();
  EXPECT_EQ(escaped(read_file(spool_path())), escaped("N\r\nanother process's label\r\n"));
  EXPECT_FALSE(file_exists(dir_.file("velnor.pcx")));
}

TEST_F(SpoolLockTest, RepeatedSubmissionSendsNothingOnceAnotherLabelReplacedTheFile) {
  open_label();
  ASSERT_EQ(VLN_PrintLabel(1, 1), 0);
  // Another process printed in the directory since.
  write_file(spool_path(), "N\r\nW2,2\r\n");
  EXPECT_EQ(VLN_WritePrinter(), VLN_E_SPOOL_UNREADABLE);
  EXPECT_EQ(GetErrState(), VLN_E_SPOOL_UNREADABLE);
  EXPECT_EQ(submitted_documents().size(), 1u);
  EXPECT_THAT(held(), IsEmpty());
}

TEST_F(SpoolLockTest, WaitBoundComesFromTheEnvironment) {
  const struct {
    const char* setting;
    std::uint32_t wait_ms;
  } cases[] = {{nullptr, 10000},     {"", 10000},         {"250", 250},  {"0", 0},
               {"9999999", 9999999}, {"10000000", 10000}, {"1s", 10000}, {"-5", 10000}};
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting != nullptr ? c.setting : "unset");
    fake_.host().set_environment("VELNOR_SPOOL_WAIT_MS", c.setting);
    ASSERT_EQ(VLN_ClearBuffer(), 0);
    EXPECT_EQ(fake_.host().waits().back(), c.wait_ms);
    ASSERT_EQ(VLN_WritePrinter(), 0);
  }
}

TEST_F(SpoolLockTest, FailedLockIsTheUnwritableDirectoryCode) {
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  fake_.faults().only({Call::kLockDirectory});
  fake_.faults().fail_next();
  EXPECT_EQ(VLN_ClearBuffer(), VLN_E_SPOOL_NOT_CREATED);
  EXPECT_FALSE(file_exists(spool_path()));
  EXPECT_EQ(VLN_ClearBuffer(), 0);
}

class SpoolDirectoryTest : public SpoolLockTest {
 protected:
  TempDir chosen_;
};

TEST_F(SpoolDirectoryTest, SpoolFileAndTemporaryPcxFileGoToTheChosenDirectory) {
  fake_.host().set_environment("VELNOR_SPOOL_DIR", chosen_.path().c_str());
  open_label();
  EXPECT_EQ(std::string(port::state().spool_path), chosen_.file("velnortemp.prn"));
  EXPECT_EQ(escaped(read_file(chosen_.file("velnortemp.prn"))), escaped("N\r\n"));
  EXPECT_FALSE(file_exists(spool_path()));
  EXPECT_EQ(held(), only(chosen_.path()));
  ASSERT_EQ(download_bitmap(), 0);
  EXPECT_THAT(fake_.files().paths_opened(), ::testing::Contains(chosen_.file("velnor.pcx")));
  EXPECT_FALSE(file_exists(chosen_.file("velnor.pcx")));
  // The directory is read at each label: unset, the current directory serves again.
  fake_.host().set_environment("VELNOR_SPOOL_DIR", nullptr);
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  EXPECT_EQ(std::string(port::state().spool_path), spool_path());
  EXPECT_EQ(held(), only(dir_.path()));
  // An empty setting is no setting.
  fake_.host().set_environment("VELNOR_SPOOL_DIR", "");
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  EXPECT_EQ(std::string(port::state().spool_path), spool_path());
}

TEST_F(SpoolDirectoryTest, MissingOrTooLongDirectoryIsRefused) {
  // The longest directory that leaves room for the separator and "velnortemp.prn" in 259 bytes.
  std::string longest = chosen_.path();
  while (longest.size() < 244) longest += longest.size() % 100 == 99 ? '/' : 'd';
  longest.back() = 'd';
  std::filesystem::create_directories(longest);
  ASSERT_EQ(longest.size(), 244u);
  const std::string too_long = longest + "e";
  std::filesystem::create_directories(too_long);
  const struct {
    std::string directory;
    int code;
  } cases[] = {{chosen_.file("missing"), VLN_E_SPOOL_NOT_CREATED},
               {too_long, VLN_E_SPOOL_NOT_CREATED},
               {longest, 0}};
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    fake_.host().set_environment("VELNOR_SPOOL_DIR", c.directory.c_str());
    EXPECT_EQ(VLN_ClearBuffer(), c.code);
    EXPECT_EQ(file_exists(c.directory + "/velnortemp.prn"), c.code == 0);
    if (c.code != 0) {
      EXPECT_THAT(held(), IsEmpty());
    }
  }
}

}  // namespace
}  // namespace velnor::testing
