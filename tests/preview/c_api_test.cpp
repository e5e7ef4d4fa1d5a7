// The C API: arguments, the label in bits and as PNG, diagnostics and actions, the stored
// state across jobs and clear_output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "golden_jobs.h"
#include "preview_support.h"
#include "support/port_fixture.h"
#include "velnor_preview.h"

namespace velnor::testing {
namespace {

// Owns the handle, so the printer is destroyed even when a failed ASSERT leaves the test early.
// The pointer is null when creation is refused, which the destructor passes on as it is.
struct PrinterHandle {
  explicit PrinterHandle(int dpi = 203, int width = 0) : printer(vlnp_create(dpi, width)) {}
  ~PrinterHandle() { vlnp_destroy(printer); }
  // The length comes from the string, not from a terminator, so jobs can hold the zero bytes of
  // binary graphics.
  int feed(const std::string& bytes) { return vlnp_feed(printer, bytes.data(), bytes.size()); }
  VlnpPrinter* printer;
};

TEST(PreviewCApiTest, CreateAndArguments) {
  struct Row {
    int dpi, width;
    bool made;
    int label_width;
  };
  // Width 0 picks a default that depends on the resolution: 812 dots at 203 and 1218 at 300. An
  // explicit width is accepted up to 32767, while a negative or larger one, or a resolution of
  // 200, yields no printer.
  for (const Row& row :
       {Row{203, 0, true, 812}, Row{300, 0, true, 1218}, Row{203, 32767, true, 32767},
        Row{200, 0, false, 0}, Row{203, -1, false, 0}, Row{300, 32768, false, 0}}) {
    SCOPED_TRACE(std::to_string(row.dpi) + " " + std::to_string(row.width));
    PrinterHandle handle(row.dpi, row.width);
    ASSERT_EQ(handle.printer != nullptr, row.made);
    if (!row.made) continue;
    // Starting from -1 shows that the call wrote both values, the height included, which is 0
    // until a job sets it.
    int width = -1;
    int height = -1;
    EXPECT_EQ(vlnp_label_size(handle.printer, &width, &height), 0);
    EXPECT_EQ(width, row.label_width);
    EXPECT_EQ(height, 0);
  }
  PrinterHandle handle;
  VlnpLabel label;
  VlnpDiagnostic diagnostic;
  VlnpAction action;
  unsigned char* png = nullptr;
  std::size_t size = 0;
  EXPECT_EQ(vlnp_feed(nullptr, "N", 1), VLNP_E_ARGUMENT);
  EXPECT_EQ(vlnp_feed(handle.printer, nullptr, 1), VLNP_E_ARGUMENT);
  // A null pointer is refused only when bytes are claimed behind it. With a size of 0 it is an
  // empty feed and succeeds.
  EXPECT_EQ(vlnp_feed(handle.printer, nullptr, 0), 0);
  EXPECT_EQ(vlnp_end_job(nullptr), VLNP_E_ARGUMENT);
  // Nothing has been printed yet, so index 0 is already out of range for labels, diagnostics and
  // actions.
  EXPECT_EQ(vlnp_label(handle.printer, 0, &label), VLNP_E_ARGUMENT);
  EXPECT_EQ(vlnp_label_png(handle.printer, 0, &png, &size), VLNP_E_ARGUMENT);
  EXPECT_EQ(vlnp_label_write_png(handle.printer, 0, "x.png"), VLNP_E_ARGUMENT);
  EXPECT_EQ(vlnp_diagnostic(handle.printer, 0, &diagnostic), VLNP_E_ARGUMENT);
  EXPECT_EQ(vlnp_action(handle.printer, 0, &action), VLNP_E_ARGUMENT);
  EXPECT_EQ(vlnp_clear_output(nullptr), VLNP_E_ARGUMENT);
  EXPECT_EQ(vlnp_label_size(nullptr, nullptr, nullptr), VLNP_E_ARGUMENT);
  // Functions that do not return a status report failure in their own type: a null name here, and
  // a count of 0 for a null printer below.
  EXPECT_EQ(vlnp_graphic_name(handle.printer, 0), nullptr);
  EXPECT_EQ(vlnp_label_count(nullptr), 0u);
  // Destroying null has to be harmless, since PrinterHandle does it for each refused creation
  // above.
  vlnp_destroy(nullptr);
}

TEST(PreviewCApiTest, LabelsDiagnosticsActionsAndStoredState) {
  PrinterHandle handle;
  // Zero bits print black, so the rows 0F and F0 come out as F0 and 0F in the label.
  const std::string pcx = pcx_file(8, 2, {0x0F, 0xF0});
  const std::string first =
      "N\r\nq16\r\nQ4,0\r\nGM\"G1\"" + std::to_string(pcx.size()) + "\r\n" + pcx +
      "FS\"F1\"\r\nLO0,0,16,1\r\nFE\r\nGG0,2,\"G1\"\r\nYY\r\nW2,3\r\n#UM>CP  1\r\n";
  ASSERT_EQ(handle.feed(first), 0);
  ASSERT_EQ(vlnp_end_job(handle.printer), 0);

  // W2,3 makes two labels of three copies each. Copies are a number on the label, not further
  // entries.
  ASSERT_EQ(vlnp_label_count(handle.printer), 2u);
  VlnpLabel label;
  ASSERT_EQ(vlnp_label(handle.printer, 1, &label), 0);
  EXPECT_EQ(label.width, 16);
  EXPECT_EQ(label.height, 4);
  EXPECT_EQ(label.stride, 2);
  EXPECT_EQ(label.copies, 3);
  EXPECT_EQ(label.job, 1u);
  // Four rows with a stride of 2 make 8 bytes. The graphic sits at row 2, so its rows land in
  // bytes 4 and 6. The explicit length keeps the zero bytes in the string.
  const std::string bits(reinterpret_cast<const char*>(label.bits), 8);
  EXPECT_EQ(escaped(bits), escaped(std::string("\0\0\0\0\xF0\0\x0F\0", 8)));

  ASSERT_EQ(vlnp_diagnostic_count(handle.printer), 1u);
  VlnpDiagnostic diagnostic;
  ASSERT_EQ(vlnp_diagnostic(handle.printer, 0, &diagnostic), 0);
  EXPECT_EQ(std::string(diagnostic.message), "unknown command: YY");
  EXPECT_EQ(diagnostic.line, 9u);
  // Unlike the line number, the offset does count the graphic's bytes.
  EXPECT_EQ(diagnostic.offset, first.find("YY"));
  EXPECT_EQ(diagnostic.label, 0);
  EXPECT_EQ(diagnostic.job, 1u);

  std::vector<std::string> actions;
  for (std::size_t i = 0; i < vlnp_action_count(handle.printer); ++i) {
    VlnpAction action;
    ASSERT_EQ(vlnp_action(handle.printer, i, &action), 0);
    actions.push_back(std::to_string(action.line) + " " + action.command + ": " + action.text +
                      " @" + std::to_string(action.label));
  }
  // The number after @ is how many labels were finished before the command ran: W itself is at 0,
  // and the cut command after it is at 2. Drawing commands such as GG and LO leave no action.
  EXPECT_EQ(actions,
            (std::vector<std::string>{"2 q: label width 16 @0", "3 Q: label height 4, gap 0 @0",
                                      "4 GM: store graphic \"G1\" @0", "7 FE: store form \"F1\" @0",
                                      "10 W: print 2 labels, 3 copies each @0",
                                      "11 #UM>CP: cut after every 1 labels @2"}));

  // The PNG decodes to the same dots, in memory and on disk.
  unsigned char* png = nullptr;
  std::size_t size = 0;
  ASSERT_EQ(vlnp_label_png(handle.printer, 1, &png, &size), 0);
  TempDir dir;
  const std::string path = dir.file("label.png");
  // The PNG buffer belongs to the caller, so its bytes are written out before vlnp_free releases
  // it.
  write_file(path, std::string(reinterpret_cast<const char*>(png), size));
  vlnp_free(png);
  Dots decoded;
  ASSERT_TRUE(read_png(path, &decoded));
  // Renders the same job a second time, apart from the C API handle, to compare the decoded PNG
  // with dots that did not come from it.
  const Rendered again = render(first);
  EXPECT_TRUE(decoded == dots_of(again.labels[1]));
  ASSERT_EQ(vlnp_label_write_png(handle.printer, 1, dir.file("disk.png").c_str()), 0);
  EXPECT_EQ(read_file(dir.file("disk.png")), read_file(path));
  // A path that cannot be written gives the I/O error, distinct from the argument error for a bad
  // index.
  EXPECT_EQ(vlnp_label_write_png(handle.printer, 1, dir.file("no/such/dir.png").c_str()),
            VLNP_E_IO);

  // Clearing the output keeps what the printer stores; the next job sees it.
  ASSERT_EQ(vlnp_clear_output(handle.printer), 0);
  EXPECT_EQ(vlnp_label_count(handle.printer), 0u);
  EXPECT_EQ(vlnp_diagnostic_count(handle.printer), 0u);
  EXPECT_EQ(vlnp_action_count(handle.printer), 0u);
  ASSERT_EQ(vlnp_graphic_count(handle.printer), 1u);
  EXPECT_EQ(std::string(vlnp_graphic_name(handle.printer, 0)), "G1");
  ASSERT_EQ(vlnp_form_count(handle.printer), 1u);
  EXPECT_EQ(std::string(vlnp_form_name(handle.printer, 0)), "F1");
  // This job sets no width or height. It relies on the 16 × 4 label kept from the first job, which
  // is also why 8 bytes can be read from it below.
  ASSERT_EQ(handle.feed("N\r\nFR\"F1\"\r\nW1,1\r\n"), 0);
  ASSERT_EQ(vlnp_end_job(handle.printer), 0);
  ASSERT_EQ(vlnp_label(handle.printer, 0, &label), 0);
  // Job numbers go on counting across clear_output, though label indexes start again at 0.
  EXPECT_EQ(label.job, 2u);
  EXPECT_EQ(escaped(std::string(reinterpret_cast<const char*>(label.bits), 8)),
            escaped(std::string("\xFF\xFF\0\0\0\0\0\0", 8)));
  // No end_job is needed for these to take effect, as each command is complete at its line end.
  ASSERT_EQ(handle.feed("^@\r\nGK\"*\"\r\nFK\"*\"\r\n"), 0);
  EXPECT_EQ(vlnp_graphic_count(handle.printer), 0u);
  EXPECT_EQ(vlnp_form_count(handle.printer), 0u);
  int width = 0;
  int height = 0;
  // The reset brings back the width chosen at creation and an unset height, in place of the 16 × 4
  // set by the first job.
  EXPECT_EQ(vlnp_label_size(handle.printer, &width, &height), 0);
  EXPECT_EQ(width, 812);
  EXPECT_EQ(height, 0);
}

// A job's bounds through the C API: defaults, refusals, one bound reached and the next job.
TEST(PreviewCApiTest, JobLimits) {
  PrinterHandle handle;
  VlnpJobLimits limits;
  ASSERT_EQ(vlnp_default_job_limits(&limits), 0);
  EXPECT_EQ(limits.labels, 100000u);
  EXPECT_EQ(limits.form_depth, 8);
  EXPECT_EQ(limits.seconds, 10.0);
  VlnpJobLimits read;
  // A new printer has to start with the same bounds that the default call reports.
  ASSERT_EQ(vlnp_job_limits(handle.printer, &read), 0);
  EXPECT_EQ(read.dots, limits.dots);
  EXPECT_EQ(vlnp_default_job_limits(nullptr), VLNP_E_ARGUMENT);
  EXPECT_EQ(vlnp_set_job_limits(nullptr, &limits), VLNP_E_ARGUMENT);
  EXPECT_EQ(vlnp_set_job_limits(handle.printer, nullptr), VLNP_E_ARGUMENT);
  EXPECT_EQ(vlnp_cancel_job(nullptr), VLNP_E_ARGUMENT);
  EXPECT_EQ(vlnp_set_output_budget(nullptr, 0), VLNP_E_ARGUMENT);
  // NaN needs its own case: every ordering comparison with it is false, so a check for seconds <=
  // 0 alone would let it through.
  for (const double seconds : {0.0, -1.0, std::nan("")}) {
    // Each refused set differs from a valid one in a single field, so the refusal can only come
    // from that field.
    VlnpJobLimits bad = limits;
    bad.seconds = seconds;
    EXPECT_EQ(vlnp_set_job_limits(handle.printer, &bad), VLNP_E_ARGUMENT);
  }
  VlnpJobLimits deep = limits;
  deep.form_depth = -1;
  EXPECT_EQ(vlnp_set_job_limits(handle.printer, &deep), VLNP_E_ARGUMENT);

  limits.labels = 2;
  ASSERT_EQ(vlnp_set_job_limits(handle.printer, &limits), 0);
  ASSERT_EQ(handle.feed("N\r\nq16\r\nQ4,0\r\nW5,1\r\n"), 0);
  ASSERT_EQ(vlnp_end_job(handle.printer), 0);
  EXPECT_EQ(vlnp_label_count(handle.printer), 2u);
  ASSERT_EQ(vlnp_diagnostic_count(handle.printer), 1u);
  VlnpDiagnostic diagnostic;
  ASSERT_EQ(vlnp_diagnostic(handle.printer, 0, &diagnostic), 0);
  EXPECT_EQ(std::string(diagnostic.message),
            "the job stops here (more than 2 labels): the rest of it is read past");
  EXPECT_EQ(diagnostic.line, 4u);
  // Output is not cleared here, so the totals become 2 + 1 = 3 labels and still one diagnostic.
  // The third label prints under a bound of 2 because the bound counts afresh for each job.
  ASSERT_EQ(handle.feed("N\r\nW1,1\r\n"), 0);
  ASSERT_EQ(vlnp_end_job(handle.printer), 0);
  EXPECT_EQ(vlnp_label_count(handle.printer), 3u);
  EXPECT_EQ(vlnp_diagnostic_count(handle.printer), 1u);
}

}  // namespace
}  // namespace velnor::testing
