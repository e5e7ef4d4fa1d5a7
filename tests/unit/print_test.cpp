// The print commands: the W line, the submission that follows it whatever became of the line,
// and the WA line that submits nothing.
#include <string>

#include "command_rows.h"

namespace velnor::testing {
namespace {

class PrintTest : public CommandTest {};

constexpr unsigned kMinusOne = ~0u;

TEST_F(PrintTest, PrintLabelSubmitsWithOrWithoutItsLine) {
  struct Case {
    const char* name;
    unsigned number, copies;
    std::string line;  // appended and submitted last
    int last_error;
  };
  const Case cases[] = {
      {"1 of 1", 1, 1, "W1,1\r\n", kSentinel},
      {"largest", 65535, 65535, "W65535,65535\r\n", kSentinel},
      {"number 65536", 65536, 1, "", VLN_E_PRINT_LABEL_REFUSED},
      {"number 0", 0, 1, "", VLN_E_PRINT_LABEL_REFUSED},
      {"number -1", kMinusOne, 1, "", VLN_E_PRINT_LABEL_REFUSED},
      {"copies 0", 1, 0, "", VLN_E_PRINT_LABEL_REFUSED},
      {"copies 65536", 1, 65536, "", VLN_E_PRINT_LABEL_REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_label();
    ASSERT_EQ(VLN_SetDarkness(8), 0);
    mark();
    store_sentinel();
    const std::size_t before = submitted_documents().size();
    EXPECT_EQ(VLN_PrintLabel(c.number, c.copies), 0);
    EXPECT_EQ(escaped(appended()), escaped(c.line));
    EXPECT_EQ(GetErrState(), c.last_error);
    ASSERT_EQ(submitted_documents().size(), before + 1);
    const Document& document = submitted_documents().back();
    EXPECT_EQ(escaped(document.bytes), escaped("N\r\nH8\r\n" + c.line));
    EXPECT_EQ(document.name, "My PrintJob");
    EXPECT_EQ(document.data_type, "RAW");
    EXPECT_EQ(document.state, Document::State::kEnded);
    ClosePort();
  }
}

TEST_F(PrintTest, PrintLabelFailures) {
  open_label();

  // The W line cannot be appended: VLN_E_PRINT_LABEL_APPEND_FAILED stored, the label goes out
  // without it.
  store_sentinel();
  fake_.faults().only({Call::kWrite});
  fake_.faults().fail_next();
  EXPECT_EQ(VLN_PrintLabel(1, 1), 0);
  EXPECT_EQ(GetErrState(), VLN_E_PRINT_LABEL_APPEND_FAILED);
  ASSERT_EQ(submitted_documents().size(), 1u);
  EXPECT_EQ(escaped(submitted_documents()[0].bytes), escaped("N\r\n"));
  fake_.faults().clear();

  // A second print without a new spool file: the append fails, and the previous label's
  // content goes out again.
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  ASSERT_EQ(VLN_PrintLabel(2, 3), 0);
  store_sentinel();
  EXPECT_EQ(VLN_PrintLabel(1, 1), 0);
  EXPECT_EQ(GetErrState(), VLN_E_PRINT_LABEL_APPEND_FAILED);
  ASSERT_EQ(submitted_documents().size(), 3u);
  EXPECT_EQ(escaped(submitted_documents()[2].bytes), escaped("N\r\nW2,3\r\n"));

  // The submission fails: its code is the result.
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  fake_.faults().only({Call::kStartDoc});
  fake_.faults().fail_next();
  EXPECT_EQ(VLN_PrintLabel(1, 1), VLN_E_START_DOC_REFUSED);
  fake_.faults().clear();

  // A closed port: nothing stored, appended or submitted.
  ClosePort();
  store_sentinel();
  EXPECT_EQ(VLN_PrintLabel(1, 1), VLN_E_PRINT_LABEL_NOT_OPEN);
  EXPECT_EQ(GetErrState(), kSentinel);
  EXPECT_EQ(submitted_documents().size(), 3u);
}

TEST_F(PrintTest, PrintLabelAuto) {
  // clang-format off
  expect_rows({
      accepted("3 of 2", [] { return VLN_PrintLabelAuto(3, 2); }, "WA3,2\r\n"),
      accepted("largest", [] { return VLN_PrintLabelAuto(65535, 65535); }, "WA65535,65535\r\n"),
      accepted("copies 0 is 1", [] { return VLN_PrintLabelAuto(3, 0); }, "WA3,1\r\n"),
      accepted("copies 65536 is 1", [] { return VLN_PrintLabelAuto(3, 65536); }, "WA3,1\r\n"),
      accepted("copies -1 is 1", [] { return VLN_PrintLabelAuto(3, kMinusOne); }, "WA3,1\r\n"),
      refused("number 0", [] { return VLN_PrintLabelAuto(0, 1); }, VLN_E_PRINT_LABEL_AUTO_REFUSED),
      refused("number 65536", [] { return VLN_PrintLabelAuto(65536, 1); }, VLN_E_PRINT_LABEL_AUTO_REFUSED),
      refused("number -1", [] { return VLN_PrintLabelAuto(kMinusOne, 1); }, VLN_E_PRINT_LABEL_AUTO_REFUSED),
  });
  // clang-format on
  EXPECT_TRUE(submitted_documents().empty());
  // The spool file stays open: later commands still land in it.
  mark();
  EXPECT_EQ(VLN_FormEnd(), 0);
  EXPECT_EQ(escaped(appended()), escaped("FE\r\n"));
}

}  // namespace
}  // namespace velnor::testing
