// Stored forms, counters and variables: bytes, boundaries, refusals and name copies.
#include <string>

#include "command_rows.h"

namespace velnor::testing {
namespace {

// Checks commands that carry caller text, such as form names, counter steps and prompts, for exact
// bytes and for the length at which they start to be refused. The table tests go through
// expect_rows(), so an accepted row leaves the sentinel in the cell and a refused row stores its
// code and appends nothing. A separate test makes the allocation for a form name fail and then
// counts the live memory blocks, which the rows do not look at.
class FormsVariablesTest : public CommandTest {};

// Download, delete and recall share the same name rule but have separate refusal codes, so the
// boundary rows are repeated for each. Empty and null names get the same code as a name that is
// too long.
TEST_F(FormsVariablesTest, Forms) {
  // Sixteen bytes is the longest accepted name and seventeen the shortest one refused for length.
  // Both strings outlive expect_rows(), which matters because the lambdas capture them by
  // reference.
  const std::string n16(16, 'n');
  const std::string n17(17, 'n');
  // clang-format off
  expect_rows({
      accepted("download", [] { return VLN_FormDownload("LABEL1"); }, "FS\"LABEL1\"\r\n"),
      accepted("end", [] { return VLN_FormEnd(); }, "FE\r\n"),
      accepted("list", [] { return VLN_FormList(); }, "FI\r\n"),
      accepted("delete", [] { return VLN_FormDel("LABEL1"); }, "FK\"LABEL1\"\r\n"),
      accepted("recall", [] { return VLN_ExecForm("LABEL1"); }, "FR\"LABEL1\"\r\n"),
      accepted("name unchanged between the quotes", [] { return VLN_FormDownload("a\\b, c"); },
               "FS\"a\\b, c\"\r\n"),
      accepted("download, 16 bytes", [&] { return VLN_FormDownload(n16.c_str()); },
               "FS\"" + n16 + "\"\r\n"),
      accepted("delete, 16 bytes", [&] { return VLN_FormDel(n16.c_str()); },
               "FK\"" + n16 + "\"\r\n"),
      accepted("recall, 16 bytes", [&] { return VLN_ExecForm(n16.c_str()); },
               "FR\"" + n16 + "\"\r\n"),
      refused("download, 17 bytes", [&] { return VLN_FormDownload(n17.c_str()); }, VLN_E_FORM_DOWNLOAD_NAME_REFUSED),
      refused("download, empty", [] { return VLN_FormDownload(""); }, VLN_E_FORM_DOWNLOAD_NAME_REFUSED),
      refused("download, null", [] { return VLN_FormDownload(nullptr); }, VLN_E_FORM_DOWNLOAD_NAME_REFUSED),
      refused("delete, 17 bytes", [&] { return VLN_FormDel(n17.c_str()); }, VLN_E_FORM_DEL_NAME_REFUSED),
      refused("delete, empty", [] { return VLN_FormDel(""); }, VLN_E_FORM_DEL_NAME_REFUSED),
      refused("delete, null", [] { return VLN_FormDel(nullptr); }, VLN_E_FORM_DEL_NAME_REFUSED),
      refused("recall, 17 bytes", [&] { return VLN_ExecForm(n17.c_str()); }, VLN_E_EXEC_FORM_NAME_REFUSED),
      refused("recall, empty", [] { return VLN_ExecForm(""); }, VLN_E_EXEC_FORM_NAME_REFUSED),
      refused("recall, null", [] { return VLN_ExecForm(nullptr); }, VLN_E_EXEC_FORM_NAME_REFUSED),
  });
  // clang-format on
}

// Covers the three commands that copy a form name, with the allocation failing. The name "FORM" is
// valid, so the code can come from the missing memory and not from a name refusal.
TEST_F(FormsVariablesTest, NameCopyWithoutMemory) {
  struct Case {
    const char* name;
    // VLN_CALL is part of the pointer type so that the exported functions can be stored directly,
    // without a wrapping lambda.
    int(VLN_CALL* call)(const char*);
    int code;
  };
  const Case cases[] = {
      {"download", VLN_FormDownload, VLN_E_FORM_DOWNLOAD_NO_MEMORY},
      {"delete", VLN_FormDel, VLN_E_FORM_DEL_NO_MEMORY},
      {"recall", VLN_ExecForm, VLN_E_EXEC_FORM_NO_MEMORY},
  };
  open_label();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_sentinel();
    // Only allocations may fail here, so a later write cannot take the injected fault and produce
    // an append-failure code instead.
    fake_.faults().only({Call::kAllocate});
    fake_.faults().fail_next();
    EXPECT_EQ(c.call("FORM"), c.code);
    // Without this, a command that made no allocation could not be told from one whose allocation
    // was never made to fail.
    EXPECT_TRUE(fake_.faults().injected());
    EXPECT_EQ(GetErrState(), c.code);
    EXPECT_EQ(escaped(appended()), escaped(""));
  }
  // Each copy is released on every path, the refusals included (the fixture checks this too).
  fake_.faults().clear();
  // With the faults cleared, this call and the next take the two other ways out: a refused name
  // and a completed append.
  EXPECT_EQ(VLN_FormDel(""), VLN_E_FORM_DEL_NAME_REFUSED);
  EXPECT_EQ(VLN_FormDel("F"), 0);
  // A name copy left behind by these two calls or by the three failed ones would raise the count
  // above 2.
  EXPECT_EQ(fake_.memory().live_blocks(), 2u);  // the two work buffers
}

// Shortens the rows below. It passes its arguments on unchanged, null pointers included, so the
// checks under test are still those of VLN_DefineCounter.
int counter(int number, int digits, char justification, const char* step, const char* prompt) {
  return VLN_DefineCounter(number, digits, justification, step, prompt);
}

// One call appends three lines: for counter 2 they are C2,5,R,+1, then a comma with the quoted
// prompt, then an empty line. The rows accept counters 0 to 9, digits 1 to 40 and the letters L,
// R, C and N. Every refusal has the same code, so the row name has to say which argument was
// wrong.
TEST_F(FormsVariablesTest, Counters) {
  // Step and prompt have separate limits, 97 and 95 bytes. One accepted row uses both maximums at
  // once, which shows that the longest command still fits; each refused row exceeds just one
  // limit.
  const std::string s97(97, 's');
  const std::string s98(98, 's');
  const std::string p95(95, 'p');
  const std::string p96(96, 'p');
  // clang-format off
  expect_rows({
      accepted("three lines", [] { return counter(2, 5, 'R', "+1", "Count"); },
               "C2,5,R,+1\r\n,\"Count\"\r\n\r\n"),
      accepted("counter 0, digits 1", [] { return counter(0, 1, 'L', "-2", "P"); },
               "C0,1,L,-2\r\n,\"P\"\r\n\r\n"),
      accepted("counter 9, digits 40", [] { return counter(9, 40, 'C', "1", "P"); },
               "C9,40,C,1\r\n,\"P\"\r\n\r\n"),
      accepted("empty step and prompt", [] { return counter(1, 3, 'N', "", ""); },
               "C1,3,N,\r\n,\"\"\r\n\r\n"),
      accepted("step of 97, prompt of 95",
               [&] { return counter(1, 3, 'N', s97.c_str(), p95.c_str()); },
               "C1,3,N," + s97 + "\r\n,\"" + p95 + "\"\r\n\r\n"),
      refused("step of 98", [&] { return counter(1, 3, 'N', s98.c_str(), "P"); }, VLN_E_COUNTER_REFUSED),
      refused("prompt of 96", [&] { return counter(1, 3, 'N', "1", p96.c_str()); }, VLN_E_COUNTER_REFUSED),
      refused("null step", [] { return counter(1, 3, 'N', nullptr, "P"); }, VLN_E_COUNTER_REFUSED),
      refused("null prompt", [] { return counter(1, 3, 'N', "1", nullptr); }, VLN_E_COUNTER_REFUSED),
      refused("counter 10", [] { return counter(10, 3, 'N', "1", "P"); }, VLN_E_COUNTER_REFUSED),
      refused("counter -1", [] { return counter(-1, 3, 'N', "1", "P"); }, VLN_E_COUNTER_REFUSED),
      refused("digits 0", [] { return counter(1, 0, 'N', "1", "P"); }, VLN_E_COUNTER_REFUSED),
      refused("digits 41", [] { return counter(1, 41, 'N', "1", "P"); }, VLN_E_COUNTER_REFUSED),
      refused("justification l", [] { return counter(1, 3, 'l', "1", "P"); }, VLN_E_COUNTER_REFUSED),
      refused("justification 0", [] { return counter(1, 3, '\0', "1", "P"); }, VLN_E_COUNTER_REFUSED),
  });
  // clang-format on
}

// Unlike counters, variables have two refusal codes, one for the prompt and one for the other
// parameters. That is what lets the last row, with length 0 and a prompt of 96 bytes, show which
// check runs first. The accepted numbers run from 0 to 99 and the lengths from 1 to 99.
TEST_F(FormsVariablesTest, Variables) {
  const std::string p95(95, 'p');
  const std::string p96(96, 'p');
  // Makes the conversion to unsigned explicit. With a 32-bit unsigned, -1 becomes 4294967295, so a
  // negative argument is refused as being far above 99.
  const auto minus = [](int value) { return static_cast<unsigned>(value); };
  // clang-format off
  expect_rows({
      accepted("two lines", [] { return VLN_DefineVariable(7, 20, 'L', "Name"); },
               "V7,20,L\r\n\"Name\"\r\n"),
      accepted("variable 0, length 1", [] { return VLN_DefineVariable(0, 1, 'C', "P"); },
               "V0,1,C\r\n\"P\"\r\n"),
      accepted("variable 99, length 99", [] { return VLN_DefineVariable(99, 99, 'R', "P"); },
               "V99,99,R\r\n\"P\"\r\n"),
      accepted("empty prompt", [] { return VLN_DefineVariable(1, 2, 'N', ""); },
               "V1,2,N\r\n\"\"\r\n"),
      accepted("prompt of 95", [&] { return VLN_DefineVariable(1, 2, 'N', p95.c_str()); },
               "V1,2,N\r\n\"" + p95 + "\"\r\n"),
      refused("prompt of 96", [&] { return VLN_DefineVariable(1, 2, 'N', p96.c_str()); },
              VLN_E_VARIABLE_PROMPT_REFUSED),
      refused("null prompt", [] { return VLN_DefineVariable(1, 2, 'N', nullptr); }, VLN_E_VARIABLE_PROMPT_REFUSED),
      refused("variable 100", [] { return VLN_DefineVariable(100, 2, 'N', "P"); }, VLN_E_VARIABLE_REFUSED),
      refused("variable -1", [&] { return VLN_DefineVariable(minus(-1), 2, 'N', "P"); }, VLN_E_VARIABLE_REFUSED),
      refused("length 0", [] { return VLN_DefineVariable(1, 0, 'N', "P"); }, VLN_E_VARIABLE_REFUSED),
      refused("length 100", [] { return VLN_DefineVariable(1, 100, 'N', "P"); }, VLN_E_VARIABLE_REFUSED),
      refused("length -1", [&] { return VLN_DefineVariable(1, minus(-1), 'N', "P"); }, VLN_E_VARIABLE_REFUSED),
      refused("justification l", [] { return VLN_DefineVariable(1, 2, 'l', "P"); }, VLN_E_VARIABLE_REFUSED),
      // The parameters are checked before the prompt.
      refused("bad length and long prompt",
              [&] { return VLN_DefineVariable(1, 0, 'N', p96.c_str()); }, VLN_E_VARIABLE_REFUSED),
  });
  // clang-format on
}

}  // namespace
}  // namespace velnor::testing
