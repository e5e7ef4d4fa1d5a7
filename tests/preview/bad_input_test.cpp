// Broken jobs: each gives its diagnostic (byte offset and line included) and the rest of the
// label, which comes out as the same job without the broken part draws it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/limits.h"
#include "preview/printer.h"
#include "preview_support.h"

namespace velnor::testing {
namespace {

const std::string kHead = "N\r\nq200\r\nQ100,0\r\n";
// The text comes after the broken part, so "OK" appears only if the printer found its way back to
// the next command. W1,1 then prints the one label that the tests count.
const std::string kTail = "T10,10,0,3,1,1,N,\"OK\"\r\nW1,1\r\n";

// One row of the table: the broken bytes, the commands that should draw the same label, and the
// exact messages in order. An empty reference means that the broken part leaves no ink at all.
struct BrokenJob {
  const char* name;
  std::string broken;     // put between kHead and kTail
  std::string reference;  // what the label should look like instead, between the same
  std::vector<std::string> diagnostics;
};

TEST(PreviewBadInputTest, EachBrokenPartIsReportedAndTheRestDrawn) {
  // 5000 bytes by 2 lines needs exactly 10000 bytes of data, and kTail follows with no line end
  // between. The printer must therefore skip neither more nor less, or the T command is lost. The
  // data starts with a zero byte rather than a digit, so the row count stays 2.
  const std::string big_bitmap = "GW0,0,5000,2" + std::string(10000, '\0');
  // Some expectations are worked out from the input. LO150,50,100,10 would reach x 250 on a label
  // 200 wide, so 50 dots remain. The form that recalls itself is refused after eight nested
  // recalls, and the message names each level. An unknown barcode type is drawn as an outline 88
  // dots wide and, like the barcode asked for, 30 high. The type of control bytes passes its
  // length, 26, because a string built from the bare literal would end at the zero byte.
  const std::vector<BrokenJob> rows = {
      {"unknown command", "YY1\r\n", "", {"[label 0] line 4: unknown command: YY1"}},
      {"number that does not parse",
       "T10,x,0,3,1,1,N,\"A\"\r\n",
       "",
       {"[label 0] line 4: T: expected x,y,rotation,font,h,v,reverse,data: 10,x,0,3,1,1,N,\"A\""}},
      {"multiplier beyond 24",
       "T10,40,0,3,25,1,N,\"A\"\r\n",
       "",
       {"[label 0] line 4: T: multipliers 25,1 outside 1..24"}},
      {"unquoted text",
       "T10,40,0,3,1,1,N,A\r\n",
       "",
       {"[label 0] line 4: T: data is not quoted text or V00..V99 / C0..C9: A"}},
      {"label height beyond 65535",
       "Q70000,0\r\n",
       "",
       {"[label 0] line 4: Q: label height 70000 outside 1..65535: refused"}},
      {"bitmap wider than a label",
       big_bitmap,
       "",
       {"[label 0] line 4: GW: 5000 bytes by 2 lines is larger than the printer takes: data "
        "skipped"}},
      {"bar partly off the label",
       "LO150,50,100,10\r\n",
       "LO150,50,50,10\r\n",
       {"[label 0] line 4: line partly off the label"}},
      {"text wholly off the label",
       "T300,10,0,3,1,1,N,\"GONE\"\r\n",
       "",
       {"[label 0] line 4: text wholly off the label"}},
      {"graphic never stored",
       "GG10,10,\"NOPE\"\r\n",
       "",
       {"[label 0] line 4: GG: no stored graphic \"NOPE\""}},
      {"form never stored",
       "FR\"NOPE\"\r\n",
       "",
       {"[label 0] line 4: FR: no stored form \"NOPE\""}},
      {"form that recalls itself",
       "FS\"LOOP\"\r\nFR\"LOOP\"\r\nFE\r\nFR\"LOOP\"\r\n",
       "",
       {"[label 0] line 7: form \"LOOP\" line 1: form \"LOOP\" line 1: form \"LOOP\" line 1: "
        "form \"LOOP\" line 1: form \"LOOP\" line 1: form \"LOOP\" line 1: form \"LOOP\" line 1: "
        "form \"LOOP\" line 1: FR \"LOOP\": forms recalled too deep: ignored"}},
      {"line beyond the reader's limit",
       std::string(70000, 'A') + "\r\n",
       "",
       {"[label 0] line 4: line longer than 65536 bytes: skipped"}},
      {"no labels to print",
       "W0,1\r\n",
       "",
       {"[label 0] line 4: W: 0 labels of 1 copies: nothing printed"}},
      {"counter never given a value",
       "T10,40,0,3,1,1,N,C3\r\n",
       "",
       {"[label 0] line 4: counter C3 has no value"}},
      {"unknown barcode type",
       "B10,40,0,ZZ,2,4,30,N,\"1\"\r\n",
       "LO10,40,88,2\r\nLO10,68,88,2\r\nLO10,40,2,30\r\nLO96,40,2,30\r\n",
       {"[label 0] line 4: barcode ZZ \"1\": unknown barcode type \"ZZ\""}},
      // A zero byte in a message would end it early for a C host.
      {"barcode type of control bytes",
       std::string("B10,40,0,\0\x01,2,4,30,N,\"1\"\r\n", 26),
       "LO10,40,88,2\r\nLO10,68,88,2\r\nLO10,40,2,30\r\nLO96,40,2,30\r\n",
       {"[label 0] line 4: barcode \\x00\\x01 \"1\": unknown barcode type \"\\x00\\x01\""}},
  };
  for (const BrokenJob& row : rows) {
    SCOPED_TRACE(row.name);
    const Rendered broken = render(kHead + row.broken + kTail);
    const Rendered reference = render(kHead + row.reference + kTail);
    // The whole list is compared, so an extra message fails the row just as a missing one does.
    EXPECT_EQ(broken.diagnostics, row.diagnostics);
    // These stop the test before the indexing below, which needs a label in both results.
    ASSERT_EQ(broken.labels.size(), 1u);
    ASSERT_EQ(reference.labels.size(), 1u);
    EXPECT_TRUE(dots_of(broken.labels[0]) == dots_of(reference.labels[0]));
  }
}

// Jobs that the library writes and a printer reads otherwise than the host meant: each says
// what a printer makes of it, at the line and byte where it happens.
TEST(PreviewBadInputTest, MisreadingsAreReportedWithLineAndByte) {
  const std::string head = "N\r\nq200\r\nQ100,24\r\n";  // 18 bytes, 3 lines
  const std::string text = "T10,40,0,3,1,1,N,\"OK\"\r\n";
  const std::string long_text =
      "T10,40,0,3,1,1,N,\"A LINE RUNNING PAST THE BITMAP'S DATA WILL BE EATEN\"\r\n";
  struct Row {
    const char* name;
    std::string job;                       // after head
    std::vector<std::string> diagnostics;  // "line L byte B: message"
    std::size_t labels;
  };
  const std::vector<Row> rows = {
      {"bitmap whose first byte is a digit",
       std::string("GW10,10,2,3\x31\xFF\xFF\xFF\x00\x00", 17) + text + "W1,1\r\n",
       {"line 4 byte 18: GW: the bitmap's first byte is a digit, which a printer reads as part of "
        "the row count: 31 lines read; with 3, T10,40,0,3,1,1,N,\"OK\" would follow the bitmap",
        "line 4 byte 18: GW: the job ends 34 bytes into 62 of image data"},
       0},
      // The line after the bitmap runs on past the 62 bytes of the longer reading: its end is
      // read as a command of its own.
      {"bitmap whose first byte is a digit, then a line longer than the bytes it takes",
       std::string("GW10,10,2,3\x31\xFF\xFF\xFF\x00\x00", 17) + long_text + "W1,1\r\n",
       {"line 4 byte 18: GW: the bitmap's first byte is a digit, which a printer reads as part of "
        "the row count: 31 lines read; with 3, " +
            long_text.substr(0, 70) + " would follow the bitmap",
        "line 5 byte 92: unknown command: ILL BE EATEN\""},
       1},
      {"setting written with a zero character",
       "O" + text + "W1,1\r\n",
       {"line 4 byte 18: O: expected one letter, not T10,40,0,3,1,1,N,\"OK\": a printer takes the "
        "whole line as the setting, so a command written after it without a line end is lost"},
       1},
      {"data lines with no form recalled",
       "V0,5,N\r\n\"Name\"\r\n?\r\n" + text + "W1,1\r\n",
       {"line 6 byte 34: ?: no form recalled: a printer takes the next 1 lines as the values of "
        "every counter and variable defined so far: V00"},
       1},
      {"counter with an empty step",
       "C1,3,N,\r\n,\"Count\"\r\n" + text + "W1,1\r\n",
       {"line 4 byte 18: C: counter C1 has an empty step: it keeps its value (step 0)"},
       1},
      {"counter started beyond its digits",
       "FS\"F\"\r\nC1,3,N,+1\r\n,\"Count\"\r\nT10,40,0,3,1,1,N,C1\r\nFE\r\nFR\"F\"\r\n?\r\n"
       "12345\r\nW2,1\r\n",
       {"line 11 byte 81: counter C1 value has 5 digits, more than its 3: printed whole on the "
        "next "
        "label, then counted within 3 digits"},
       2},
      {"PDF417 module width 0",
       "b10,10,P,0,0,s0,c0,x0,y2,r0,l0,t0,o0,\"A\"\r\nW1,1\r\n",
       {"line 4 byte 18: b: module width x0: drawn with the smallest module, 1 dot wide"},
       1},
      {"label height beyond 32767", "Q40000,24\r\nW1,1\r\n", {}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    preview::Printer printer(203, 0);
    const std::string job = head + row.job;
    printer.feed(job.data(), job.size());
    printer.end_job();
    std::vector<std::string> diagnostics;
    for (const preview::Diagnostic& diagnostic : printer.diagnostics()) {
      diagnostics.push_back("line " + std::to_string(diagnostic.line) + " byte " +
                            std::to_string(diagnostic.offset) + ": " + diagnostic.message);
    }
    EXPECT_EQ(diagnostics, row.diagnostics);
    EXPECT_EQ(printer.labels().size(), row.labels);
  }
}

// What the bytes ask for is drawn where the command allows it: a PDF417 module width of 0 as
// the smallest module, a label as high as the height command takes, a counter past its digits
// whole and then within them.
TEST(PreviewBadInputTest, MisreadBytesDrawWhatTheyAskFor) {
  const std::string head = "N\r\nq200\r\nQ100,24\r\n";
  const Rendered zero = render(head + "b10,10,P,0,0,s0,c0,x0,y2,r0,l0,t0,o0,\"A\"\r\nW1,1\r\n");
  const Rendered one = render(head + "b10,10,P,0,0,s0,c0,x1,y2,r0,l0,t0,o0,\"A\"\r\nW1,1\r\n");
  ASSERT_EQ(zero.labels.size(), 1u);
  ASSERT_EQ(one.labels.size(), 1u);
  EXPECT_TRUE(dots_of(zero.labels[0]) == dots_of(one.labels[0]));
  // Two blank labels would also compare equal, so this makes sure that the symbol was drawn.
  EXPECT_GT(ink_count(dots_of(one.labels[0])), 0);

  // The bar covers rows 65530 to 65534, the last five of the label, so its 16 by 5 dots, 80 in
  // all, show that the bottom edge is really drawn.
  const Rendered tall = render("N\r\nq16\r\nQ65535,24\r\nLO0,65530,16,5\r\nW1,1\r\n");
  ASSERT_EQ(tall.labels.size(), 1u);
  EXPECT_EQ(tall.labels[0].height, 65535);
  EXPECT_EQ(ink_count(crop(dots_of(tall.labels[0]), 0, 65530, 16, 5)), 80);
  EXPECT_TRUE(tall.diagnostics.empty());

  // The counter has 3 digits and a step of +1, and the line after ? gives it the value 12345. The
  // first label shows all five digits; the second counts on from the last three, 345 + 1 = 346.
  const std::string counter =
      "FS\"F\"\r\nC1,3,N,+1\r\n,\"Count\"\r\nT10,10,0,3,1,1,N,C1\r\nFE\r\nFR\"F\"\r\n?\r\n";
  const Rendered counted = render(head + counter + "12345\r\nW2,1\r\n");
  const Rendered whole = render(head + "T10,10,0,3,1,1,N,\"12345\"\r\nW1,1\r\n");
  const Rendered within = render(head + "T10,10,0,3,1,1,N,\"346\"\r\nW1,1\r\n");
  ASSERT_EQ(counted.labels.size(), 2u);
  EXPECT_TRUE(dots_of(counted.labels[0]) == dots_of(whole.labels.at(0)));
  EXPECT_TRUE(dots_of(counted.labels[1]) == dots_of(within.labels.at(0)));
}

// Data cut short by the end of the job: reported with the offset of its line, nothing of it
// drawn or stored, and the labels printed before it kept.
TEST(PreviewBadInputTest, DataEndingEarly) {
  struct Row {
    const char* name;
    std::string tail;
    std::string diagnostic;
  };
  const std::vector<Row> rows = {
      {"bitmap", "GW0,0,2,3\x01\x02", "line 6: GW: the job ends 2 bytes into 6 of image data"},
      {"stored graphic", "GM\"PIC\"100\r\n0123456789",
       "line 6: GM: the job ends 10 bytes into 100: nothing stored"},
      {"form", "FS\"F\"\r\nT1,1,0,1,1,1,N,\"A\"\r\n",
       "line 6: form \"F\" has no FE before the job ends: not stored"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    preview::Printer printer(203, 0);
    const std::string job = kHead + kTail + row.tail;
    printer.feed(job.data(), job.size());
    // The shortage is known only once the job ends: until then, another feed could still bring the
    // rest of the data.
    printer.end_job();
    ASSERT_EQ(printer.diagnostics().size(), 1u);
    const preview::Diagnostic& diagnostic = printer.diagnostics()[0];
    EXPECT_EQ("line " + std::to_string(diagnostic.line) + ": " + diagnostic.message,
              row.diagnostic);
    EXPECT_EQ(diagnostic.offset, (kHead + kTail).size());
    // Label 0 was printed before the tail and no print command follows it, so the message belongs
    // to no label.
    EXPECT_EQ(diagnostic.label, -1);
    EXPECT_EQ(printer.labels().size(), 1u);
    EXPECT_TRUE(printer.graphic_names().empty());
    EXPECT_TRUE(printer.form_names().empty());
  }
}

// The stores are bounded: a graphic beyond the budget is read past, not kept, and the job
// goes on.
TEST(PreviewBadInputTest, StoreBudgetRefusesWhatDoesNotFit) {
  preview::Printer printer(203, 0);
  const std::string head =
      "GM\"HUGE\"" + std::to_string(preview::kStoreBudget + 1) + "\r\n";
  printer.feed(head.data(), head.size());
  const std::string chunk(1 << 20, '\0');
  for (std::size_t sent = 0; sent <= preview::kStoreBudget; sent += chunk.size()) {
    printer.feed(chunk.data(), std::min(chunk.size(), preview::kStoreBudget + 1 - sent));
  }
  const std::string rest = kHead + kTail;
  printer.feed(rest.data(), rest.size());
  printer.end_job();
  ASSERT_EQ(printer.diagnostics().size(), 1u);
  EXPECT_EQ(printer.diagnostics()[0].message,
            "GM: 67108865 bytes do not fit the graphic store: data skipped");
  EXPECT_TRUE(printer.graphic_names().empty());
  EXPECT_EQ(printer.labels().size(), 1u);
}

// A print command's work is bounded too: a long text printed 65535 times stops at the budget.
TEST(PreviewBadInputTest, WorkBudgetBoundsAPrintCommand) {
  // The text is 60000 characters so that its line stays under the 65536 byte limit and is drawn,
  // not skipped, while each copy costs much work on a label of only 8 by 1 dots.
  const std::string job =
      "N\r\nq8\r\nQ1,0\r\nT0,0,0,1,1,1,N,\"" + std::string(60000, 'A') + "\"\r\nW65535,1\r\n";
  const Rendered rendered = render(job);
  // The count depends on the budget and on what this text costs, and it appears again in the
  // message below, so the two change together. The text's own message comes once, for label 0, not
  // once for each of the 280 labels.
  EXPECT_EQ(rendered.labels.size(), 280u);
  EXPECT_EQ(rendered.diagnostics,
            (std::vector<std::string>{"[label 0] line 4: text partly off the label",
                                      "[label 0] line 5: printing more than 280 of these labels "
                                      "exceeds the preview's work budget: the rest are dropped"}));
}

}  // namespace
}  // namespace velnor::testing
