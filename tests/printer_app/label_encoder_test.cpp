// A label's raster as the printer's commands: the exact bytes of the setup, the bands and the
// print line, and a round trip of awkward bitmaps through the preview renderer, which reads the
// commands as the printer does.
#include "printer_app/label_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "preview/bitmap.h"
#include "printer_app/page_raster.h"
#include "support/seeds.h"
#include "velnor_preview.h"

namespace velnor::printer_app {
namespace {

// Bytes with CR, LF, zero and non-ASCII bytes shown escaped, so that a failing row explains
// itself.
std::string escaped(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A bitmap of 1 = black rows, (width + 7) / 8 bytes each.
struct Bitmap {
  int width;
  int height;
  std::vector<unsigned char> bits;
  int stride() const { return (width + 7) / 8; }
  unsigned char* row(int y) { return bits.data() + static_cast<std::size_t>(y) * stride(); }
  bool black(int x, int y) const {
    return preview::packed_dot(bits.data() + static_cast<std::size_t>(y) * stride(), x);
  }
};

Bitmap blank(int width, int height) {
  return {width, height, std::vector<unsigned char>(((width + 7) / 8) * height, 0)};
}

std::string encode(Bitmap& bitmap, LabelSetup setup = {}) {
  std::string out;
  LabelEncoder encoder(out);
  setup.width = bitmap.width;
  if (setup.height == 0) setup.height = bitmap.height;
  encoder.start(setup);
  for (int y = 0; y < bitmap.height; ++y) encoder.add_row(bitmap.row(y));
  encoder.finish();
  return out;
}

std::string bytes(std::initializer_list<unsigned char> list) {
  return std::string(list.begin(), list.end());
}

TEST(LabelEncoderTest, ExactBytes) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<std::vector<unsigned char>> rows;  // 1 = black
    LabelSetup setup;
    std::string bands;  // between the setup lines and the print line
  };
  const Case cases[] = {
      {"blank label: no band at all", 16, 3, {{0, 0}, {0, 0}, {0, 0}}, {}, ""},
      {"blank rows split bands and are not sent; white columns are trimmed",
       24,
       5,
       {{0, 0, 0}, {0, 0x81, 0}, {0, 0xFF, 0x80}, {0, 0, 0}, {0x01, 0, 0}},
       {},
       "GW8,1,2,2" + bytes({0x7E, 0xFF, 0x00, 0x7F}) + "GW0,4,1,1" + bytes({0xFE})},
      {"a digit first byte: its black leftmost dot goes in a band of its own",
       16,
       1,
       {{0xCF, 0xFF}},
       {},  // inverted, 0xCF is '0'
       "GW0,0,1,1" + bytes({0x7F}) + "GW0,0,2,1" + bytes({0xB0, 0x00})},
      {"a digit after white columns is caught at the trimmed start",
       24,
       1,
       {{0, 0xC6, 0}},
       {},  // inverted, 0xC6 is '9'
       "GW8,0,1,1" + bytes({0x7F}) + "GW8,0,1,1" + bytes({0xB9})},
      {"dots beyond the width are not printed",
       10,
       2,
       {{0x00, 0x3F}, {0x00, 0xC0}},
       {},
       "GW8,1,1,1" + bytes({0x3F})},
      {"rows beyond the label's height are dropped",
       8,
       3,
       {{0x80}, {0x80}, {0x80}},
       {0, 2, 24, 3, 8, 1},
       "GW0,0,1,2" + bytes({0x7F, 0x7F})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap bitmap = blank(c.width, c.height);
    for (int y = 0; y < c.height; ++y) {
      std::copy(c.rows[y].begin(), c.rows[y].end(), bitmap.row(y));
    }
    const int label_height = c.setup.height != 0 ? c.setup.height : c.height;
    const std::string expected = "N\r\nq" + std::to_string(c.width) + "\r\nQ" +
                                 std::to_string(label_height) + ",24\r\nS3\r\nH8\r\n" + c.bands +
                                 "W1,1\r\n";
    EXPECT_EQ(escaped(encode(bitmap, c.setup)), escaped(expected));
  }
}

TEST(LabelEncoderTest, SettingsAndCopiesComeFromTheSetup) {
  Bitmap bitmap = blank(8, 20);
  EXPECT_EQ(encode(bitmap, {0, 0, 35, 6, 15, 12}), "N\r\nq8\r\nQ20,35\r\nS6\r\nH15\r\nW1,12\r\n");
}

TEST(LabelEncoderTest, TallRunsOfRowsGoInBandsOfAtMostTheLimit) {
  Bitmap bitmap = blank(8, 2 * LabelEncoder::kMaxBandRows + 3);
  for (int y = 1; y < bitmap.height; ++y) bitmap.row(y)[0] = 0x80;
  const std::string out = encode(bitmap);
  const std::string rows(LabelEncoder::kMaxBandRows, '\x7F');
  const std::string bands =
      "GW0,1,1,64" + rows + "GW0,65,1,64" + rows + "GW0,129,1,2" + std::string(2, '\x7F');
  EXPECT_EQ(escaped(out), escaped("N\r\nq8\r\nQ131,24\r\nS3\r\nH8\r\n" + bands + "W1,1\r\n"));
}

// What the preview renderer prints from the commands is the bitmap, dot for dot: every band's
// header is read as written (no digit runs into the row count) and no dot is lost or added.
TEST(LabelEncoderTest, PrinterPrintsTheBitmapDotForDot) {
  for (const std::uint32_t seed : velnor::testing::test_seeds({23u})) {
    SCOPED_TRACE("random seed " + std::to_string(seed) + " (VELNOR_TEST_SEED replays it)");
    std::mt19937 random(seed);
    struct Case {
      const char* name;
      int width, height;
      bool digits_everywhere;  // every byte a digit in the printer's polarity
    };
    const Case cases[] = {
        {"random dots with blank rows", 200, 150, false},
        {"every byte a digit", 96, 70, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Bitmap bitmap = blank(c.width, c.height);
      for (int y = 0; y < c.height; ++y) {
        if (!c.digits_everywhere && y % 7 == 3) continue;
        for (int i = 0; i < bitmap.stride(); ++i) {
          bitmap.row(y)[i] = c.digits_everywhere
                                 ? static_cast<unsigned char>(~('0' + random() % 10))
                                 : static_cast<unsigned char>(random());
        }
      }
      const std::string out = encode(bitmap);
      VlnpPrinter* printer = vlnp_create(203, c.width);
      ASSERT_NE(printer, nullptr);
      ASSERT_EQ(vlnp_feed(printer, out.data(), out.size()), 0);
      vlnp_end_job(printer);
      for (std::size_t i = 0; i < vlnp_diagnostic_count(printer); ++i) {
        VlnpDiagnostic diagnostic{};
        vlnp_diagnostic(printer, i, &diagnostic);
        ADD_FAILURE() << "line " << diagnostic.line << ": " << diagnostic.message;
      }
      ASSERT_EQ(vlnp_label_count(printer), 1u);
      VlnpLabel label{};
      ASSERT_EQ(vlnp_label(printer, 0, &label), 0);
      ASSERT_EQ(label.width, c.width);
      ASSERT_EQ(label.height, c.height);
      int wrong = 0;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          const bool printed =
              preview::packed_dot(label.bits + static_cast<std::size_t>(y) * label.stride, x);
          wrong += printed != bitmap.black(x, y);
        }
      }
      EXPECT_EQ(wrong, 0);
      vlnp_destroy(printer);
    }
  }
}

TEST(PageRasterTest, FitClipsOrRefuses) {
  struct Case {
    const char* name;
    PageRaster raster;
    int label_width, label_height;
    bool clipped, refused;
  };
  const Case cases[] = {
      {"the label's size", {812, 1218, Samples::kGray8}, 812, 1218, false, false},
      {"smaller than the label", {400, 100, Samples::kGray8}, 812, 1218, false, false},
      {"wider than the label", {32767, 10, Samples::kGray8}, 812, 1218, true, false},
      {"longer than the label", {812, 5000, Samples::kGray8}, 812, 1218, true, false},
      {"no dots across", {0, 10, Samples::kGray8}, 812, 1218, false, true},
      {"no rows", {812, 0, Samples::kGray8}, 812, 1218, false, true},
      {"a label of no dots", {812, 10, Samples::kGray8}, 0, 1218, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageFit fit = fit_page(c.raster, c.label_width, c.label_height);
    EXPECT_EQ(fit.clipped, c.clipped);
    EXPECT_EQ(fit.refused, c.refused);
    EXPECT_EQ(fit.why.empty(), !c.clipped && !c.refused);
    if (!c.refused) {
      EXPECT_EQ(fit.width, c.label_width);
      EXPECT_EQ(fit.height, c.label_height);
    }
  }
  EXPECT_EQ(dots(10160, 203), 812);
  EXPECT_EQ(dots(10160, 300), 1200);
  EXPECT_EQ(dots(5700, 203), 455);
}

TEST(PageRasterTest, BlackRowFromEachKindOfSample) {
  unsigned char threshold[16];
  std::fill(std::begin(threshold), std::end(threshold), 127);
  struct Case {
    const char* name;
    PageRaster raster;
    std::vector<unsigned char> line;
    int label_width;
    std::vector<unsigned char> row;
  };
  const Case cases[] = {
      {"gray: dark is black",
       {10, 1, Samples::kGray8},
       {0, 255, 127, 128, 0, 0, 0, 0, 0, 9},
       10,
       {0xAF, 0xC0}},
      {"black samples: high is black", {4, 1, Samples::kBlack8}, {255, 0, 128, 127}, 8, {0xA0}},
      {"1-bit copied, pad bits white", {12, 1, Samples::kBlack1}, {0xFF, 0xFF}, 12, {0xFF, 0xF0}},
      {"wider than the label: cropped",
       {20, 1, Samples::kBlack1},
       {0xFF, 0xFF, 0xFF},
       9,
       {0xFF, 0x80}},
      {"narrower than the label: white beyond",
       {3, 1, Samples::kGray8},
       {0, 0, 0},
       16,
       {0xE0, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> row(c.row.size(), 0x55);
    black_row(c.line.data(), c.raster, threshold, c.label_width, row.data());
    EXPECT_EQ(row, c.row);
  }
}

}  // namespace
}  // namespace velnor::printer_app
