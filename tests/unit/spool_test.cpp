// The spool file and its submission as one RAW document.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>

#include "port/command_frame.h"
#include "port/paths.h"
#include "port/port_state.h"
#include "support/port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kAppendFailed = -3098;

int sample_command(const char* text) {
  return port::run_command(-3299, kAppendFailed,
                           [&](port::CommandText& command) { return command.format("%s", text); });
}

class SpoolTest : public PortTest {
 protected:
  // A label of three commands, ready to submit.
  void three_commands() {
    open_label();
    ASSERT_EQ(sample_command("A1\r\n"), 0);
    ASSERT_EQ(sample_command("B22\r\n"), 0);
    ASSERT_EQ(sample_command("C333\r\n"), 0);
  }
  static constexpr const char* kThreeCommands = "N\r\nA1\r\nB22\r\nC333\r\n";
};

TEST_F(SpoolTest, ClearBufferStartsTheFileWithN) {
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  EXPECT_EQ(VLN_ClearBuffer(), 0);
  EXPECT_EQ(escaped(spool_bytes()), escaped("N\r\n"));
  EXPECT_EQ(std::string(port::state().spool_path), spool_path());
  ASSERT_EQ(sample_command("A\r\n"), 0);
  // A second start empties the file; the earlier handle is closed, not leaked.
  EXPECT_EQ(VLN_ClearBuffer(), 0);
  EXPECT_EQ(escaped(spool_bytes()), escaped("N\r\n"));
  EXPECT_EQ(fake_.files().open_handles(), 1u);
}

// Label after label the spool file's descriptor is kept: read back and emptied for the next
// label, with no new create or open; where the path names another file, or emptying the kept one
// fails, the next label makes the file anew. Each label is submitted whole either way.
TEST_F(SpoolTest, SpoolFileIsKeptFromLabelToLabel) {
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  std::string sent;
  const auto label = [&](const char* command) {
    ASSERT_EQ(VLN_ClearBuffer(), 0);
    ASSERT_EQ(sample_command(command), 0);
    ASSERT_EQ(VLN_WritePrinter(), 0);
    sent += std::string("N\r\n") + command;
  };
  label("A\r\n");
  platform::FileIdentity identity = {};
  std::uint32_t links = 0;
  if (!RealFiles().path_identity(spool_path().c_str(), &identity, &links)) {
    GTEST_SKIP() << "this platform's files cannot tell what a path names: nothing is kept";
  }
  for (const char* command : {"BB\r\n", "C\r\n"}) label(command);
  EXPECT_THAT(fake_.files().paths_opened(), ElementsAre(spool_path()));
  EXPECT_EQ(fake_.files().open_handles(), 1u) << "the kept spool file";

  fake_.faults().only({Call::kTruncate});
  fake_.faults().fail_next();
  label("D\r\n");
  fake_.faults().clear();
  EXPECT_THAT(fake_.files().paths_opened(), ElementsAre(spool_path(), spool_path()));

  // Another file put at the path is never emptied: the next label makes its own.
  const std::string other = dir_.file("other.prn");
  write_file(other, "kept\r\n");
  std::filesystem::rename(other, spool_path());
  label("E\r\n");
  EXPECT_EQ(fake_.files().paths_opened().size(), 3u);
  EXPECT_EQ(fake_.files().open_handles(), 1u);

  std::string documents;
  for (const Document& document : submitted_documents()) documents += document.bytes;
  EXPECT_EQ(escaped(documents), escaped(sent));
}

TEST_F(SpoolTest, LabelIsSubmittedAsOneRawDocument) {
  three_commands();
  port::store(-11);
  EXPECT_EQ(VLN_WritePrinter(), 0);
  ASSERT_EQ(submitted_documents().size(), 1u);
  const Document& document = submitted_documents()[0];
  EXPECT_EQ(document.name, "My PrintJob");
  EXPECT_TRUE(document.output_file_null);
  EXPECT_EQ(document.data_type, "RAW");
  EXPECT_EQ(document.pages, 1);
  EXPECT_EQ(document.state, Document::State::kEnded);
  EXPECT_EQ(escaped(document.bytes), escaped(kThreeCommands));
  EXPECT_EQ(GetErrState(), -11);
  EXPECT_EQ(port::state().pending, 0u);
  EXPECT_EQ(port::state().work[0], 0);
  EXPECT_THAT(
      fake_.faults().log(),
      ::testing::IsSupersetOf({"start_doc", "start_page", "write_printer", "end_page", "end_doc"}));
}

TEST_F(SpoolTest, SubmittedFileStaysAndCanBeSubmittedAgain) {
  three_commands();
  ASSERT_EQ(VLN_WritePrinter(), 0);
  EXPECT_EQ(escaped(spool_bytes()), escaped(kThreeCommands));
  // No spool file is open now: a command fails and stores its code.
  EXPECT_EQ(sample_command("D\r\n"), kAppendFailed);
  EXPECT_EQ(GetErrState(), kAppendFailed);
  EXPECT_EQ(VLN_WritePrinter(), 0);
  ASSERT_EQ(submitted_documents().size(), 2u);
  EXPECT_EQ(escaped(submitted_documents()[1].bytes), escaped(kThreeCommands));
}

TEST_F(SpoolTest, WritePrinterBeforeAnySpoolFileIsUnreadable) {
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  EXPECT_EQ(VLN_WritePrinter(), VLN_E_SPOOL_UNREADABLE);
  EXPECT_EQ(GetErrState(), VLN_E_SPOOL_UNREADABLE);
  EXPECT_TRUE(submitted_documents().empty());
}

TEST_F(SpoolTest, ClearBufferOnClosedPortCreatesNothing) {
  EXPECT_EQ(VLN_ClearBuffer(), VLN_E_CLEAR_BUFFER_NOT_OPEN);
  EXPECT_FALSE(file_exists(spool_path()));
  EXPECT_EQ(GetErrState(), 0);
}

TEST_F(SpoolTest, SpoolerRefusalsAreReturnedNotStored) {
  struct Row {
    Call call;
    int code;
    Document::State state;  // of the document the refusal leaves behind, if any
    std::size_t documents;
  };
  const Row rows[] = {
      {Call::kStartDoc, VLN_E_START_DOC_REFUSED, Document::State::kEnded, 0},
      {Call::kWritePrinter, VLN_E_WRITE_REFUSED, Document::State::kAborted, 1},
      {Call::kEndDoc, VLN_E_END_DOC_REFUSED, Document::State::kEnded, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(call_name(row.call));
    three_commands();
    port::store(-12);
    const std::size_t before = submitted_documents().size();
    fake_.faults().only({row.call});
    fake_.faults().fail_next();
    EXPECT_EQ(VLN_WritePrinter(), row.code);
    fake_.faults().clear();
    EXPECT_EQ(GetErrState(), -12);
    ASSERT_EQ(submitted_documents().size(), before + row.documents);
    if (row.documents > 0) {
      EXPECT_EQ(submitted_documents().back().state, row.state);
    }
    EXPECT_EQ(fake_.spooler().documents_in_progress(), 0u);
    EXPECT_EQ(fake_.memory().live_blocks(), 2u);
    ClosePort();
  }
}

TEST_F(SpoolTest, NoMemoryForTheJobClosesThePort) {
  three_commands();
  fake_.faults().only({Call::kAllocate});
  fake_.faults().fail_next();
  EXPECT_EQ(VLN_WritePrinter(), VLN_E_NO_JOB_MEMORY);
  EXPECT_EQ(GetErrState(), VLN_E_PORT_CLOSED);
  EXPECT_TRUE(port::not_open());
  EXPECT_FALSE(file_exists(spool_path()));
  EXPECT_TRUE(submitted_documents().empty());
  EXPECT_THAT(boxes(), IsEmpty());
  expect_nothing_left_open();
}

TEST_F(SpoolTest, ShortReadBackSubmitsNothing) {
  three_commands();
  fake_.faults().only({Call::kRead});
  fake_.faults().fail_next();
  EXPECT_EQ(VLN_WritePrinter(), VLN_E_SPOOL_UNREADABLE);
  EXPECT_EQ(GetErrState(), VLN_E_SPOOL_UNREADABLE);
  EXPECT_TRUE(submitted_documents().empty());
}

TEST_F(SpoolTest, SpoolFileThatCannotBeCreated) {
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  fake_.faults().only({Call::kCreate});
  fake_.faults().fail_next();
  EXPECT_EQ(VLN_ClearBuffer(), VLN_E_SPOOL_NOT_CREATED);
  EXPECT_EQ(GetErrState(), VLN_E_SPOOL_NOT_CREATED);
  EXPECT_EQ(port::state().spool_file, platform::kInvalidFile);
  fake_.faults().clear();
  EXPECT_EQ(sample_command("A\r\n"), kAppendFailed);
}

TEST_F(SpoolTest, FirstCommandThatCannotBeWritten) {
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
  fake_.faults().only({Call::kWrite});
  fake_.faults().fail_next();
  EXPECT_EQ(VLN_ClearBuffer(), VLN_E_FIRST_COMMAND_FAILED);
  EXPECT_EQ(GetErrState(), VLN_E_FIRST_COMMAND_FAILED);
  fake_.faults().clear();
  // The file stays open; an empty spool file is still submitted, with a count of 0.
  EXPECT_EQ(sample_command("A\r\n"), 0);
  EXPECT_EQ(escaped(spool_bytes()), escaped("A\r\n"));
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  fake_.faults().only({Call::kWrite});
  fake_.faults().fail_next();
  ASSERT_EQ(VLN_ClearBuffer(), VLN_E_FIRST_COMMAND_FAILED);
  fake_.faults().clear();
  EXPECT_EQ(VLN_WritePrinter(), 0);
  ASSERT_EQ(submitted_documents().size(), 1u);
  EXPECT_EQ(submitted_documents()[0].bytes, "");
}

TEST_F(SpoolTest, CurrentDirectoryLengthLimit) {
  // The spool path holds 259 characters: the directory, the separator and "velnortemp.prn".
  std::string longest = dir_.path() + port::kPathSeparator;
  longest += std::string(244 - longest.size(), 'd');
  ASSERT_EQ(longest.size(), 244u);
  ASSERT_TRUE(std::filesystem::create_directory(longest));
  const std::string spool_file = longest + port::kPathSeparator + "velnortemp.prn";
  ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);

  fake_.files().set_current_directory(longest);
  EXPECT_EQ(VLN_ClearBuffer(), 0);
  EXPECT_EQ(escaped(read_file(spool_file)), escaped("N\r\n"));

  for (std::size_t extra : {1u, 300u}) {
    SCOPED_TRACE(extra);
    fake_.files().set_current_directory(longest + std::string(extra, 'e'));
    EXPECT_EQ(VLN_ClearBuffer(), VLN_E_SPOOL_NOT_CREATED);
    EXPECT_EQ(GetErrState(), VLN_E_SPOOL_NOT_CREATED);
    EXPECT_EQ(port::state().spool_path[0], 0);
    EXPECT_EQ(port::state().spool_file, platform::kInvalidFile);
  }
  ClosePort();
  std::filesystem::remove(spool_file);
  std::filesystem::remove(longest);
}

TEST_F(SpoolTest, SpoolPathStaysAsComposedWhenTheDirectoryChanges) {
  three_commands();
  TempDir elsewhere;
  fake_.files().set_current_directory(elsewhere.path());
  EXPECT_EQ(VLN_WritePrinter(), 0);
  ASSERT_EQ(submitted_documents().size(), 1u);
  EXPECT_EQ(escaped(submitted_documents()[0].bytes), escaped(kThreeCommands));
  ClosePort();
  EXPECT_FALSE(file_exists(spool_path()));
}

// Fails each platform call of a whole label in turn. Whatever fails, the result is a code the
// call may return, nothing stays open once the port is closed, and the port prints again.
// A label larger than the block it is submitted in: the document is still the whole spool file,
// sent block by block, and the job's memory is one block whatever the label's size. Each file
// and printer call of the submission can fail: the document is then dropped, never ended.
TEST_F(SpoolTest, LargeLabelIsSubmittedInBlocks) {
  constexpr int kSide = 1700;  // about 2.8 MiB of image: three blocks
  std::string image(static_cast<std::size_t>(kSide) * kSide, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + i / 4099);
  // Each failing submission writes one failure line, however far it got.
  fake_.host().set_environment("VELNOR_LOG", "host.log");
  for (FaultSweep sweep(fake_.faults()); sweep.next();) {
    SCOPED_TRACE("failing call " + std::to_string(sweep.n()));
    open_label();
    ASSERT_EQ(VLN_DrawBinGraphics(0, 0, kSide, kSide, image.data()), 0);
    const std::string label = spool_bytes();
    const std::size_t before = submitted_documents().size();
    fake_.memory().clear_requests();
    fake_.faults().only({Call::kOpen, Call::kRead, Call::kLength, Call::kWritePrinter});
    sweep.arm();
    const std::size_t lines = fake_.host().lines().size();
    const int result = VLN_WritePrinter();
    EXPECT_EQ(fake_.host().lines().size() - lines, result == 0 ? 0u : 1u);
    const bool injected = sweep.disarm();
    for (std::size_t size : fake_.memory().requests()) EXPECT_LE(size, std::size_t{1} << 20);
    EXPECT_EQ(fake_.spooler().documents_in_progress(), 0u);
    EXPECT_EQ(fake_.memory().live_blocks(), 2u);
    if (!injected) {
      ASSERT_EQ(result, 0);
      ASSERT_EQ(submitted_documents().size(), before + 1);
      EXPECT_EQ(submitted_documents().back().state, Document::State::kEnded);
      EXPECT_TRUE(submitted_documents().back().bytes == label) << "the document differs";
      ClosePort();
      continue;
    }
    EXPECT_THAT(result, ::testing::AnyOf(VLN_E_WRITE_REFUSED, VLN_E_SPOOL_UNREADABLE));
    if (submitted_documents().size() > before) {
      EXPECT_EQ(submitted_documents().back().state, Document::State::kAborted);
    }
    ClosePort();
  }
}

TEST_F(SpoolTest, FaultSweepOverOneLabel) {
  for (FaultSweep sweep(fake_.faults()); sweep.next();) {
    SCOPED_TRACE("failing call " + std::to_string(sweep.n()));
    fake_.faults().clear_log();
    sweep.arm();
    const int opened = OpenPort(FakeSpooler::kPrinterName);
    EXPECT_THAT(opened, ::testing::AnyOf(0, VLN_E_NO_WORK_BUFFER, VLN_E_NO_SECOND_BUFFER,
                                         VLN_E_PRINTER_OPEN_FAILED));
    const int cleared = VLN_ClearBuffer();
    EXPECT_THAT(cleared, ::testing::AnyOf(0, VLN_E_CLEAR_BUFFER_NOT_OPEN, VLN_E_SPOOL_NOT_CREATED,
                                          VLN_E_FIRST_COMMAND_FAILED));
    const int command = sample_command("A\r\n");
    EXPECT_THAT(command, ::testing::AnyOf(0, -3299, kAppendFailed));
    const int submitted = VLN_WritePrinter();
    EXPECT_THAT(submitted, ::testing::AnyOf(0, VLN_E_NO_JOB_MEMORY, VLN_E_NO_PRINTER_OPEN,
                                            VLN_E_END_DOC_REFUSED, VLN_E_WRITE_REFUSED,
                                            VLN_E_START_DOC_REFUSED, VLN_E_SPOOL_UNREADABLE));
    if (opened == 0 && cleared == 0 && command == 0 && submitted == 0 &&
        !submitted_documents().empty()) {
      EXPECT_EQ(submitted_documents().back().bytes.substr(0, 3), "N\r\n");
    }
    EXPECT_EQ(fake_.spooler().documents_in_progress(), 0u);
    const platform::PrinterHandle printer = port::state().printer_handle;
    ClosePort();
    sweep.disarm();
    // A refused close leaves the printer open in the spooler: that is the spooler's doing.
    if (fake_.spooler().open_printers() > 0) {
      EXPECT_TRUE(fake_.spooler().close_printer(printer));
    }
    expect_nothing_left_open();
    ASSERT_EQ(OpenPort(FakeSpooler::kPrinterName), 0);
    ASSERT_EQ(VLN_ClearBuffer(), 0);
    ASSERT_EQ(VLN_WritePrinter(), 0);
    EXPECT_EQ(escaped(submitted_documents().back().bytes), escaped("N\r\n"));
    ClosePort();
  }
}

}  // namespace
}  // namespace velnor::testing
