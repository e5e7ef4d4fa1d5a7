// The box each command line painted, as the studio points from a dot to its line: clipped to
// the label, turned with a label printed head first, a recalled form's elements at the line
// that recalled it, and nothing for what lies wholly off the label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/printer.h"

namespace velnor::testing {
namespace {

std::vector<std::string> drawn(const std::string& job) {
  preview::Printer printer(203, 0);
  printer.set_element_log(true);
  printer.feed(job.data(), job.size());
  printer.end_job();
  std::vector<std::string> out;
  for (const preview::DrawnElement& e : printer.drawn_elements()) {
    out.push_back("label " + std::to_string(e.label) + " line " + std::to_string(e.line) + " @" +
                  std::to_string(e.offset) + " " + e.kind + " " + std::to_string(e.x) + "," +
                  std::to_string(e.y) + " " + std::to_string(e.width) + "x" +
                  std::to_string(e.height));
  }
  return out;
}

TEST(DrawnElementsTest, EachLineGivesTheBoxItPainted) {
  const std::string setup = "N\r\nq400\r\nQ200,24\r\n";  // 18 bytes, lines 1-3
  struct Case {
    const char* name;
    std::string job;
    std::vector<std::string> expected;
  } cases[] = {
      {"text, bar and box",
       setup + "T10,10,0,3,1,1,N,\"AB\"\r\nLO20,50,100,4\r\nX5,100,2,60,150\r\nW1,1\r\n",
       {"label 0 line 4 @18 text 10,10 24x20", "label 0 line 5 @41 line 20,50 100x4",
        "label 0 line 6 @56 box 5,100 55x50"}},
      {"clipped at the label's edge, and none for what lies wholly off it",
       setup + "LO380,190,50,30\r\nLO500,10,20,20\r\nW1,1\r\n",
       {"label 0 line 4 @18 line 380,190 20x10"}},
      {"head first: turned half a turn with the label",
       setup + "ZB\r\nLO20,50,100,4\r\nW1,1\r\n",
       {"label 0 line 5 @22 line 280,146 100x4"}},
      {"a recalled form's elements at the recalling line, for every label printed",
       setup + "FS\"F\"\r\nLO20,50,100,4\r\nFE\r\nFR\"F\"\r\nW2,1\r\n",
       {"label 0 line 7 @44 line 20,50 100x4", "label 1 line 7 @44 line 20,50 100x4"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drawn(c.job), c.expected) << c.name;
  }
}

TEST(DrawnElementsTest, KeptOnlyWhenAskedAndUntilTheOutputIsCleared) {
  const std::string job = "N\r\nq400\r\nQ200,24\r\nLO20,50,100,4\r\nW1,1\r\n";
  preview::Printer printer(203, 0);
  printer.feed(job.data(), job.size());
  printer.end_job();
  EXPECT_TRUE(printer.drawn_elements().empty());
  printer.set_element_log(true);
  printer.feed(job.data(), job.size());
  printer.end_job();
  EXPECT_EQ(printer.drawn_elements().size(), 1u);
  printer.clear_output();
  EXPECT_TRUE(printer.drawn_elements().empty());
}

TEST(DrawnElementsTest, CopiedStateDrawsStoredFormsAndLeavesTheOriginalAsItWas) {
  preview::Printer original(203, 0);
  const std::string store = "q400\r\nQ200,24\r\nFS\"F\"\r\nLO20,50,100,4\r\nFE\r\n";
  original.feed(store.data(), store.size());
  original.end_job();
  preview::Printer copy(203, 0);
  copy.copy_state_from(original);
  const std::string use = "N\r\nFR\"F\"\r\nFK\"F\"\r\nW1,1\r\n";
  copy.feed(use.data(), use.size());
  copy.end_job();
  ASSERT_EQ(copy.labels().size(), 1u);
  EXPECT_EQ(copy.labels()[0].width, 400);
  EXPECT_EQ(copy.labels()[0].height, 200);
  EXPECT_TRUE(copy.diagnostics().empty());
  EXPECT_TRUE(copy.form_names().empty());
  EXPECT_EQ(original.form_names(), std::vector<std::string>{"F"});
}

}  // namespace
}  // namespace velnor::testing
