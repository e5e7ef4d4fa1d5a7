// Every golden job rendered and compared dot for dot with its reviewed PNG, and the same
// result for any chunking of the bytes.
#include <gtest/gtest.h>

#include "golden_jobs.h"
#include "preview_support.h"

namespace velnor::testing {
namespace {

TEST(PreviewGoldenTest, EveryJobMatchesItsGoldens) {
  for (const GoldenJob& job : golden_jobs()) {
    SCOPED_TRACE(job.name);
    ASSERT_FALSE(job.job.empty());
    const Rendered rendered = render(job.job, job.dpi);
    ASSERT_FALSE(rendered.labels.empty());
    for (std::size_t i = 0; i < rendered.labels.size(); ++i) {
      const std::string name =
          rendered.labels.size() == 1 ? job.name : job.name + "-" + std::to_string(i + 1);
      EXPECT_TRUE(matches_golden(name, rendered.labels[i]));
    }
  }
}

TEST(PreviewGoldenTest, ChunkingNeverChangesTheResult) {
  for (const GoldenJob& job : golden_jobs()) {
    SCOPED_TRACE(job.name);
    const Rendered whole = render(job.job, job.dpi);
    for (const std::size_t chunk : {1, 2, 7, 64}) {
      SCOPED_TRACE(chunk);
      const Rendered split = render(job.job, job.dpi, 0, chunk);
      ASSERT_EQ(split.labels.size(), whole.labels.size());
      for (std::size_t i = 0; i < whole.labels.size(); ++i) {
        EXPECT_EQ(split.labels[i].bits, whole.labels[i].bits);
      }
      EXPECT_EQ(split.diagnostics, whole.diagnostics);
      EXPECT_EQ(split.actions, whole.actions);
    }
  }
}

// What the golden jobs report besides their pictures: nothing for the sample label, which
// uses the resident fonts alone (a soft font's stand-in is reported), the counter's values label
// by label, copies and the direction.
TEST(PreviewGoldenTest, ReportsAndStateOfTheGoldenJobs) {
  const auto& jobs = golden_jobs();
  const Rendered sample = render(jobs[0].job);
  EXPECT_TRUE(sample.diagnostics.empty()) << sample.diagnostics[0];
  EXPECT_EQ(render("N\r\nQ40,0\r\nT10,10,0,A,1,1,N,\"x\"\r\nW1,1\r\n").diagnostics,
            (std::vector<std::string>{
                "[label 0] line 3: T: soft font A is not in the preview: drawn with font 3"}));
  for (const GoldenJob& job : jobs) {
    if (job.name != "form_counter") continue;
    const Rendered form = render(job.job);
    ASSERT_EQ(form.labels.size(), 3u);
    for (const auto& label : form.labels) EXPECT_EQ(label.copies, 2);
    EXPECT_NE(form.labels[0].bits, form.labels[1].bits);
    EXPECT_TRUE(form.diagnostics.empty()) << form.diagnostics[0];
  }
}

}  // namespace
}  // namespace velnor::testing

namespace velnor::testing {
namespace {

// A stored form keeps binary data with its lines, even data that reads like "FE": recalled, it
// draws what the same lines draw outside a form.
TEST(PreviewFormTest, FormsKeepBinaryDataWithTheirLines) {
  const std::string data("\r\nFE\r\n\x00\xFF", 8);
  const std::string pcx = pcx_file(8, 2, {0x0F, 0xF0});
  // A bitmap line with spaces is no header: its data follows its line end, in a form too.
  for (const std::string& bitmap : {"GW4,4,2,4" + data, "GW4, 4,2,4\r\n" + data}) {
    SCOPED_TRACE(bitmap.substr(0, 10));
    const std::string lines = bitmap + "GM\"P\"" + std::to_string(pcx.size()) + "\r\n" + pcx +
                              "GG20,2,\"P\"\r\nLE0,0,32,1\r\n";
    const std::string head = "N\r\nq32\r\nQ8,0\r\n";
    const Rendered direct = render(head + lines + "W1,1\r\n");
    const Rendered recalled =
        render("FS\"BIN\"\r\n" + lines + "FE\r\n" + head + "FR\"BIN\"\r\nW1,1\r\n");
    ASSERT_EQ(direct.labels.size(), 1u);
    ASSERT_EQ(recalled.labels.size(), 1u);
    EXPECT_TRUE(direct.diagnostics.empty()) << direct.diagnostics[0];
    EXPECT_TRUE(recalled.diagnostics.empty()) << recalled.diagnostics[0];
    EXPECT_GT(ink_count(dots_of(direct.labels[0])), 40);
    EXPECT_EQ(recalled.labels[0].bits, direct.labels[0].bits);
  }
}

}  // namespace
}  // namespace velnor::testing
