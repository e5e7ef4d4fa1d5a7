// Data merge: a form as the driver library writes it read back into its fields; rows read as
// RFC 4180 and JSON lines give them; a row that cannot be printed as written names its row
// and column; the batch and the pictures of its rows are what the printer prints.
#include "merge/merge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadBarcode.h"
#include "preview/printer.h"
#include "support/files.h"
#include "support/posix/real_port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

namespace merge = velnor::merge;

std::string shipping_form() {
  return read_file(std::string(VELNOR_MERGE_DATA) + "/shipping_form.prn");
}
std::string shipping_rows() {
  return read_file(std::string(VELNOR_MERGE_DATA) + "/shipping_rows.csv");
}

std::vector<std::string> describe_fields(const merge::Form& form) {
  std::vector<std::string> out;
  for (const merge::Field& f : form.fields) {
    out.push_back(f.key() + " " + std::to_string(f.length) + " " + f.justification + " " +
                  f.prompt);
  }
  return out;
}

std::string cells(const merge::Table& table) {
  std::string out;
  for (const std::string& column : table.columns) out += "[" + column + "]";
  for (const auto& row : table.rows) {
    out += "\n";
    for (const auto& cell : row) out += cell ? "[" + *cell + "]" : "-";
  }
  return out;
}

class MergeFormTest : public RealPortTest {};

TEST_F(MergeFormTest, FormWrittenByTheLibraryGivesItsFieldsInDataLineOrder) {
  ASSERT_EQ(OpenPort("file:form.prn"), 0);
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  ASSERT_EQ(VLN_SetLabelWidth(400), 0);
  ASSERT_EQ(VLN_FormDownload("CARD"), 0);
  ASSERT_EQ(VLN_DefineVariable(0, 8, 'L', "Name"), 0);
  ASSERT_EQ(VLN_DefineCounter(0, 3, 'R', "+1", "Serial"), 0);
  ASSERT_EQ(VLN_DefineVariable(7, 12, 'N', "Town, county"), 0);
  ASSERT_EQ(VLN_DrawText(10, 10, 0, 3, 1, 1, 'N', "fixed"), 0);
  ASSERT_EQ(VLN_FormEnd(), 0);
  ASSERT_EQ(VLN_ExecForm("CARD"), 0);  // after the form's end: not part of what is stored
  ASSERT_EQ(VLN_WritePrinter(), 0);
  ClosePort();
  const std::string job = read_file("form.prn");
  std::string error;
  const auto form = merge::read_form(job, &error);
  ASSERT_TRUE(form) << error;
  EXPECT_EQ(form->name, "CARD");
  EXPECT_EQ(describe_fields(*form),
            (std::vector<std::string>{"V00 8 L Name", "C0 3 R Serial", "V07 12 N Town, county"}));
  EXPECT_EQ(escaped(form->download), escaped(job.substr(0, job.find("FE\r\n") + 4)));
}

TEST(MergeTest, JobsWithoutAFormToFillAreRefused) {
  struct Case {
    std::string job;
    std::string error;
  } cases[] = {
      {"N\r\nT10,10,0,3,1,1,N,\"x\"\r\nW1,1\r\n", "the job stores no form (FS\"NAME\" ... FE)"},
      {"FS\"A\"\r\nV00,5,N\r\n\"x\"\r\n", "the form \"A\" has no end (FE)"},
      {"FS\"A\"\r\nT10,10,0,3,1,1,N,\"x\"\r\nFE\r\n",
       "the form \"A\" has no counters or variables to fill"},
      {"FS\"A\"\r\nV00,0,N\r\nFE\r\n", "a field of the form does not read: V00,0,N"},
      {"FS\"SEVENTEEN-BYTES-X\"\r\nV00,5,N\r\nFE\r\n",
       "the form's name \"SEVENTEEN-BYTES-X\" is not 1 to 16 bytes without quotes"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(merge::read_form(c.job, &error));
    EXPECT_EQ(error, c.error) << escaped(c.job);
  }
}

TEST(MergeTest, RowsReadAsRfc4180AndJsonLinesWrite) {
  struct Case {
    const char* name;
    std::string text;
    std::string cells;  // or the error
  } cases[] = {
      {"quotes, commas, doubled quotes and a line end inside a field",
       "a,b\r\n\"x, y\",\"say \"\"hi\"\"\"\r\n\"two\r\nlines\",\r\n",
       "[a][b]\n[x, y][say \"hi\"]\n[two\r\nlines][]"},
      {"LF rows, a byte order mark, no last line end, a short row, blank lines",
       "\xEF\xBB\xBFname,town\n\nJ,P\nK", "[name][town]\n[J][P]\n[K]"},
      {"more fields than the header", "a\n1,2\n", "row 1 has 2 fields, the header 1"},
      {"a quoted field without its end", "a\n\"1\n", "CSV line 2: a quoted field has no end"},
      {"text after a quoted field", "a\n\"1\"x\n", "CSV line 2: text after a quoted field's end"},
      {"JSON lines: keys in their order, numbers as written, a key left out",
       "{\"z\": \"1\", \"a\": 2.5}\n\n{\"a\": \"x\", \"new\": 7}\n",
       "[z][a][new]\n[1][2.5]\n-[x][7]"},
      {"JSON line not an object", "{\"a\":1}\n[1]\n", "JSON line 2 is not an object"},
      {"JSON value neither string nor number", "{\"a\":null}\n",
       "JSON line 1, \"a\": a value is a string or a number"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto table = merge::read_rows(c.text, &error);
    EXPECT_EQ(table ? cells(*table) : error, c.cells) << c.name;
  }
}

TEST(MergeTest, ColumnsMapByKeyOrPromptAndEveryBadRowIsNamed) {
  std::string error;
  const auto form = merge::read_form(
      "FS\"F\"\r\nV00,5,N\r\n\"Name\"\r\nV01,3,N\r\n\"Code\"\r\nC0,2,R,+1\r\n,"
      "\"Box\"\r\n\r\nFE\r\n",
      &error);
  ASSERT_TRUE(form) << error;
  struct Case {
    const char* name;
    std::string rows;
    std::string outcome;  // the mapping's error, or the rows' problems, or the batch
  } cases[] = {
      {"by prompt without case, by key", " NAME ,v01,box\nAnn,x1,7\n",
       "N\r\nFR\"F\"\r\n?\r\nAnn\r\nx1\r\n7\r\nW1,1\r\n"},
      {"a field without a column", "Name,Code\nA,B\n",
       "no column for C0 (\"Box\"): name a column C0 or \"Box\""},
      {"two columns for one field", "Name,NAME,Code,Box\n",
       "two columns fit V00: \"Name\" and \"NAME\""},
      {"each row that cannot be printed as written",
       "Name,Code,Box\n"
       "Annabel,x,1\n"
       "\"A\nB\",x,1\n"
       "A,\"x\ty\",1\n"
       "A,x,123\n"
       "A,x\n",
       "row 1, column \"Name\": the value has 7 bytes, more than the 5 bytes of V00\n"
       "row 2, column \"Name\": the value holds a line end\n"
       "row 3, column \"Code\": the value holds the control byte 0x09, which the printer's "
       "format cannot carry\n"
       "row 4, column \"Box\": the value has 3 bytes, more than the 2 digits of C0\n"
       "row 5, column \"Box\": the row has no value there\n"},
  };
  for (const Case& c : cases) {
    const auto table = merge::read_rows(c.rows, &error);
    ASSERT_TRUE(table) << error;
    const auto mapping = merge::map_columns(*form, *table, &error);
    std::string outcome;
    if (!mapping) {
      outcome = error;
    } else {
      for (const merge::RowProblem& p : merge::check_rows(*form, *table, *mapping)) {
        outcome += p.message + "\n";
      }
      if (outcome.empty()) {
        outcome = merge::batch_job(*form, *table, *mapping).substr(form->download.size());
      }
    }
    EXPECT_EQ(escaped(outcome), escaped(c.outcome)) << c.name;
  }
}

// zxing's reading of the Code 128 symbol in a label.
std::string decode_code128(const preview::PrintedLabel& label) {
  std::vector<std::uint8_t> lum(static_cast<std::size_t>(label.width) * label.height, 255);
  for (int y = 0; y < label.height; ++y) {
    for (int x = 0; x < label.width; ++x) {
      if (label.bits[static_cast<std::size_t>(y) * label.stride + x / 8] & (0x80 >> (x % 8))) {
        lum[static_cast<std::size_t>(y) * label.width + x] = 0;
      }
    }
  }
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::Code128);
  const ZXing::Result result = ZXing::ReadBarcode(
      ZXing::ImageView(lum.data(), label.width, label.height, ZXing::ImageFormat::Lum), hints);
  return result.isValid() ? std::string(result.bytes().begin(), result.bytes().end()) : "";
}

TEST(MergeTest, EachRowsPictureIsTheLabelTheBatchPrintsForIt) {
  std::string error;
  const auto form = merge::read_form(shipping_form(), &error);
  ASSERT_TRUE(form) << error;
  const auto table = merge::read_rows(shipping_rows(), &error);
  ASSERT_TRUE(table) << error;
  const auto mapping = merge::map_columns(*form, *table, &error);
  ASSERT_TRUE(mapping) << error;
  ASSERT_TRUE(merge::check_rows(*form, *table, *mapping).empty());

  preview::Printer printer(203, 0);
  const std::string batch = merge::batch_job(*form, *table, *mapping);
  printer.feed(batch.data(), batch.size());
  printer.end_job();
  EXPECT_TRUE(printer.diagnostics().empty()) << printer.diagnostics().front().message;
  ASSERT_EQ(printer.labels().size(), table->rows.size());

  merge::RowPreview preview(*form, 203, 0);
  for (std::size_t row = 0; row < table->rows.size(); ++row) {
    const merge::RowPreview::Row drawn = preview.draw(merge::row_values(*table, *mapping, row));
    ASSERT_EQ(drawn.labels.size(), 1u) << row;
    EXPECT_TRUE(drawn.labels[0].bits == printer.labels()[row].bits) << "row " << row + 1;
    EXPECT_EQ(decode_code128(drawn.labels[0]), *table->cell(row, 3)) << "row " << row + 1;
  }
}

}  // namespace
}  // namespace velnor::testing
