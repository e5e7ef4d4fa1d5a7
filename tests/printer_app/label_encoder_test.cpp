// A label's raster as the printer's commands: the exact bytes of the setup, the bands and the
// print line, and a round trip of awkward bitmaps through the preview renderer, which reads the
// commands as the printer does.
#include "printer_app/label_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "preview/bitmap.h"
#include "printer_app/driver.h"
#include "printer_app/label_settings.h"
#include "printer_app/page_raster.h"
#include "support/seeds.h"
#include "velnor_preview.h"

namespace velnor::printer_app {
namespace {

// Bytes with CR, LF, zero and non-ASCII bytes shown escaped, so that a failing row explains
// itself.
std::string escaped(const std::string& bytes) {
  // Splitting a byte into two hex digits indexes kHex with values 0 to 15, which holds because the
  // loop reads unsigned chars: a signed 0xB0 would shift to a negative index.
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7F && c != '\\') {
      // A backslash goes out as \x5c, so a backslash followed by n in the bytes can't be taken for
      // an escaped line feed.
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
  // Zero bits are white, so the tests only have to set the black dots.
  return {width, height, std::vector<unsigned char>(((width + 7) / 8) * height, 0)};
}

// The settings every case starts from: a 24-dot gap, the reference point at 0,0, top first,
// speed 3, darkness 8, no cut, one copy.
LabelSetup plain_setup(int width, int height) {
  LabelSetup setup{};
  setup.width = width;
  setup.height = height;
  setup.gap = 24;
  setup.direction = 'T';
  setup.speed = 3;
  setup.darkness = 8;
  setup.copies = 1;
  return setup;
}

std::string setup_lines(int width, int height) {
  return "N\r\nq" + std::to_string(width) + "\r\nQ" + std::to_string(height) +
         ",24\r\nR0,0\r\nZT\r\nS3\r\nH8\r\n";
}

std::string encode(Bitmap& bitmap, const LabelSetup& setup) {
  std::string out;
  LabelEncoder encoder(out);
  encoder.start(setup);
  for (int y = 0; y < bitmap.height; ++y) encoder.add_row(bitmap.row(y));
  encoder.finish();
  return out;
}

std::string encode(Bitmap& bitmap) {
  return encode(bitmap, plain_setup(bitmap.width, bitmap.height));
}

// Built from a list with a known length because the data may hold zero bytes, at which a string
// made from a plain literal would end.
std::string bytes(std::initializer_list<unsigned char> list) {
  return std::string(list.begin(), list.end());
}

TEST(LabelEncoderTest, ExactBytes) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<std::vector<unsigned char>> rows;  // 1 = black
    int label_height;                              // 0: the bitmap's
    std::string bands;                             // between the setup lines and the print line
  };
  const Case cases[] = {
      {"blank label: no band at all", 16, 3, {{0, 0}, {0, 0}, {0, 0}}, 0, ""},
      {"blank rows split bands and are not sent; white columns are trimmed",
       24,
       5,
       {{0, 0, 0}, {0, 0x81, 0}, {0, 0xFF, 0x80}, {0, 0, 0}, {0x01, 0, 0}},
       0,
       "GW8,1,2,2" + bytes({0x7E, 0xFF, 0x00, 0x7F}) + "GW0,4,1,1" + bytes({0xFE})},
      {"a digit first byte: its black leftmost dot goes in a band of its own",
       16,
       1,
       {{0xCF, 0xFF}},
       0,  // inverted, 0xCF is '0'
       "GW0,0,1,1" + bytes({0x7F}) + "GW0,0,2,1" + bytes({0xB0, 0x00})},
      {"a digit after white columns is caught at the trimmed start",
       24,
       1,
       {{0, 0xC6, 0}},
       0,  // inverted, 0xC6 is '9'
       "GW8,0,1,1" + bytes({0x7F}) + "GW8,0,1,1" + bytes({0xB9})},
      {"dots beyond the width are not printed; the last dots end at the edge",
       10,
       2,
       {{0x00, 0x3F}, {0x00, 0xC0}},
       0,
       "GW2,1,1,1" + bytes({0xFC})},
      {"a band reaching the edge of a width not whole bytes: whole bytes, then the last eight",
       12,
       2,
       {{0xFF, 0xF0}, {0x01, 0x10}},
       0,
       "GW0,0,1,2" + bytes({0x00, 0xFE}) + "GW4,0,1,2" + bytes({0x00, 0xEE})},
      {"dots in the last byte only: one band of the last eight",
       12,
       1,
       {{0x00, 0xC0}},
       0,
       "GW4,0,1,1" + bytes({0xF3})},
      {"the last eight dots as a digit",
       12,
       1,
       {{0x0C, 0xF0}},  // the last eight, inverted, are 0x30, '0'
       0,
       "GW0,0,1,1" + bytes({0xF3}) + "GW4,0,1,1" + bytes({0x7F}) + "GW4,0,1,1" + bytes({0xB0})},
      {"rows beyond the label's height are dropped",
       8,
       3,
       {{0x80}, {0x80}, {0x80}},
       2,
       "GW0,0,1,2" + bytes({0x7F, 0x7F})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap bitmap = blank(c.width, c.height);
    for (int y = 0; y < c.height; ++y) {
      std::copy(c.rows[y].begin(), c.rows[y].end(), bitmap.row(y));
    }
    const int label_height = c.label_height != 0 ? c.label_height : c.height;
    const std::string expected = setup_lines(c.width, label_height) + c.bands + "W1,1\r\n";
    EXPECT_EQ(escaped(encode(bitmap, plain_setup(c.width, label_height))), escaped(expected));
  }
}

TEST(LabelEncoderTest, SettingsAndCopiesComeFromTheSetup) {
  Bitmap bitmap = blank(8, 20);
  LabelSetup setup = plain_setup(8, 20);
  setup.gap = 35;
  setup.origin_x = 12;
  setup.origin_y = 40;
  setup.direction = 'B';
  setup.speed = 6;
  setup.darkness = 15;
  setup.cut_every = 5;
  setup.copies = 12;
  EXPECT_EQ(escaped(encode(bitmap, setup)),
            escaped("N\r\nq8\r\nQ20,35\r\nR12,40\r\nZB\r\nS6\r\nH15\r\nCT5\r\nW1,12\r\n"));
}

TEST(LabelEncoderTest, TallRunsOfRowsGoInBandsOfAtMostTheLimit) {
  Bitmap bitmap = blank(8, 2 * LabelEncoder::kMaxBandRows + 3);
  for (int y = 1; y < bitmap.height; ++y) bitmap.row(y)[0] = 0x80;
  const std::string out = encode(bitmap);
  const std::string rows(LabelEncoder::kMaxBandRows, '\x7F');
  const std::string bands =
      "GW0,1,1,64" + rows + "GW0,65,1,64" + rows + "GW0,129,1,2" + std::string(2, '\x7F');
  EXPECT_EQ(escaped(out), escaped(setup_lines(8, 131) + bands + "W1,1\r\n"));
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
        // 4 in at 203 dpi: the last byte holds 4 dots of the label, and the preview reports a
        // band that reaches past the edge.
        {"812 dots, black to the edge", 812, 40, false},
        {"203 dots, every byte a digit", 203, 30, true},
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

// A page of eight-bit gray, and a label with margins, both at one resolution.
PageRaster gray_page(int width, int height, int dpi) {
  return {width, height, dpi, dpi, Samples::kGray8};
}

Label label_of(int width, int height) { return {width, height, 203, 203, false}; }

TEST(PageRasterTest, PlacementFollowsScalingAndOrientation) {
  const Label label = label_of(812, 1218);
  Label borderless = label;
  borderless.borderless = true;
  struct Case {
    const char* name;
    PageRaster raster;
    Label label;
    Scaling scaling;
    Turn turn;
    int x, y, width, height;
    bool dot_for_dot, cut, refused;
  };
  const PageRaster big = gray_page(1600, 3000, 203);
  const PageRaster small = gray_page(400, 100, 203);
  const Case cases[] = {
      {"the label's size", gray_page(812, 1218, 203), label, Scaling::kAuto, Turn::kNone, 0, 0, 812,
       1218, true, false, false},
      {"no resolution: the printer's", gray_page(812, 1218, 0), label, Scaling::kAuto, Turn::kNone,
       0, 0, 812, 1218, true, false, false},
      {"auto keeps a smaller page's size, centred", small, label, Scaling::kAuto, Turn::kNone, 206,
       559, 400, 100, false, false, false},
      {"auto-fit keeps it too", small, label, Scaling::kAutoFit, Turn::kNone, 206, 559, 400, 100,
       false, false, false},
      {"fit enlarges it", small, label, Scaling::kFit, Turn::kNone, 0, 507, 812, 203, false, false,
       false},
      {"fill covers the label", small, label, Scaling::kFill, Turn::kNone, -2030, 0, 4872, 1218,
       false, true, false},
      {"auto fits a larger page", big, label, Scaling::kAuto, Turn::kNone, 81, 0, 650, 1218, false,
       false, false},
      {"auto fills borderless media", big, borderless, Scaling::kAuto, Turn::kNone, 0, -152, 812,
       1522, false, true, false},
      {"auto-fit fits borderless media", big, borderless, Scaling::kAutoFit, Turn::kNone, 81, 0,
       650, 1218, false, false, false},
      {"none cuts a larger page", big, label, Scaling::kNone, Turn::kNone, -394, -891, 1600, 3000,
       false, true, false},
      {"a raster 32767 dots wide is fitted", gray_page(32767, 10, 203), label, Scaling::kAuto,
       Turn::kNone, 0, 608, 812, 1, false, false, false},
      {"300 dpi on a 203 dpi label: its own size", gray_page(1200, 1800, 300), label,
       Scaling::kAuto, Turn::kNone, 0, 0, 812, 1218, false, false, false},
      {"landscape turns, then fits whole", gray_page(1218, 812, 203), label, Scaling::kAuto,
       Turn::kLeft, 0, 0, 812, 1218, false, false, false},
      {"reverse landscape of a small page", gray_page(812, 609, 203), label, Scaling::kAuto,
       Turn::kRight, 101, 203, 609, 812, false, false, false},
      {"landscape of a page too large fits it", gray_page(2436, 1624, 406), label, Scaling::kAuto,
       Turn::kLeft, 0, 0, 812, 1218, false, false, false},
      {"no dots across", gray_page(0, 10, 203), label, Scaling::kAuto, Turn::kNone, 0, 0, 0, 0,
       false, false, true},
      {"no rows", gray_page(812, 0, 203), label, Scaling::kAuto, Turn::kNone, 0, 0, 0, 0, false,
       false, true},
      {"a label of no dots", small, label_of(0, 1218), Scaling::kAuto, Turn::kNone, 0, 0, 0, 0,
       false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Placement place = place_page(c.raster, c.label, c.scaling, c.turn);
    EXPECT_EQ(place.refused, c.refused);
    EXPECT_EQ(place.cut, c.cut);
    EXPECT_EQ(place.why.empty(), !c.cut && !c.refused) << place.why;
    if (c.refused) continue;
    EXPECT_EQ(place.x, c.x);
    EXPECT_EQ(place.y, c.y);
    EXPECT_EQ(place.width, c.width);
    EXPECT_EQ(place.height, c.height);
    EXPECT_EQ(place.dot_for_dot(c.label), c.dot_for_dot);
  }
  EXPECT_EQ(dots(10160, 203), 812);
  EXPECT_EQ(dots(10160, 300), 1200);
  EXPECT_EQ(dots(5700, 203), 455);
}

// A page of six distinct grays turned each way onto a label of its turned size, and one
// enlarged twice: each label dot holds the sample it should.
TEST(PageRasterTest, CanvasTurnsAndScalesThePage) {
  struct Case {
    const char* name;
    Turn turn;
    Scaling scaling;
    Label label;
    std::vector<std::vector<unsigned char>> rows;  // the label's, top to bottom
  };
  // The page: 3 samples across, 2 down.
  const std::vector<unsigned char> page = {10, 20, 30, 40, 50, 60};
  const Case cases[] = {
      {"unturned", Turn::kNone, Scaling::kNone, label_of(3, 2), {{10, 20, 30}, {40, 50, 60}}},
      {"half a turn", Turn::kHalf, Scaling::kNone, label_of(3, 2), {{60, 50, 40}, {30, 20, 10}}},
      {"landscape: a quarter turn counter-clockwise",
       Turn::kLeft,
       Scaling::kNone,
       label_of(2, 3),
       {{30, 60}, {20, 50}, {10, 40}}},
      {"reverse landscape: a quarter turn clockwise",
       Turn::kRight,
       Scaling::kNone,
       label_of(2, 3),
       {{40, 10}, {50, 20}, {60, 30}}},
      {"fitted twice as large",
       Turn::kNone,
       Scaling::kFit,
       label_of(6, 4),
       {{10, 10, 20, 20, 30, 30},
        {10, 10, 20, 20, 30, 30},
        {40, 40, 50, 50, 60, 60},
        {40, 40, 50, 50, 60, 60}}},
      {"centred on a larger label, white around",
       Turn::kNone,
       Scaling::kNone,
       label_of(5, 2),
       {{255, 10, 20, 30, 255}, {255, 40, 50, 60, 255}}},
  };
  const PageRaster raster = gray_page(3, 2, 203);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Placement place = place_page(raster, c.label, c.scaling, c.turn);
    LabelCanvas canvas(raster, c.label, place);
    for (int y = 0; y < raster.height; ++y) canvas.add_line(y, page.data() + 3 * y);
    for (int y = 0; y < c.label.height; ++y) {
      EXPECT_EQ(std::vector<unsigned char>(canvas.row(y), canvas.row(y) + c.label.width), c.rows[y])
          << "row " << y;
    }
  }
}

TEST(PageRasterTest, BlackRowFromEachKindOfSample) {
  unsigned char threshold[16];
  std::fill(std::begin(threshold), std::end(threshold), 127);
  unsigned char lightest[16];  // a matrix's highest threshold
  std::fill(std::begin(lightest), std::end(lightest), 255);
  unsigned char darkest[16];  // and its lowest
  std::fill(std::begin(darkest), std::end(darkest), 0);
  struct Case {
    const char* name;
    int width;
    Samples samples;
    const unsigned char (&dither)[16];
    std::vector<unsigned char> line;
    int label_width;
    std::vector<unsigned char> row;
  };
  const Case cases[] = {
      {"gray: dark is black",
       10,
       Samples::kGray8,
       threshold,
       {0, 255, 127, 128, 0, 0, 0, 0, 0, 9},
       10,
       {0xAF, 0xC0}},
      {"gray: white stays white under the highest threshold",
       4,
       Samples::kGray8,
       lightest,
       {255, 254, 0, 255},
       8,
       {0x60}},
      {"gray: black stays black under the lowest",
       4,
       Samples::kGray8,
       darkest,
       {0, 1, 255, 0},
       8,
       {0x90}},
      {"black samples: high is black",
       4,
       Samples::kBlack8,
       threshold,
       {255, 0, 128, 127},
       8,
       {0xA0}},
      {"black samples: none stays white, full stays black",
       4,
       Samples::kBlack8,
       lightest,
       {0, 255, 1, 255},
       8,
       {0x50}},
      {"1-bit copied, pad bits white",
       12,
       Samples::kBlack1,
       threshold,
       {0xFF, 0xFF},
       12,
       {0xFF, 0xF0}},
      {"wider than the label: cropped",
       20,
       Samples::kBlack1,
       threshold,
       {0xFF, 0xFF, 0xFF},
       9,
       {0xFF, 0x80}},
      {"narrower than the label: white beyond",
       3,
       Samples::kGray8,
       threshold,
       {0, 0, 0},
       16,
       {0xE0, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> row(c.row.size(), 0x55);
    black_row(c.line.data(), c.width, c.samples, c.dither, c.label_width, row.data());
    EXPECT_EQ(row, c.row);
  }
}

TEST(LabelSettingsTest, DarknessAndSpeedSpanThePrintersRange) {
  struct Case {
    int configured, relative, level;
  };
  const Case darkness[] = {
      {50, -100, 0}, {50, -50, 4},  {50, 0, 8},    {50, 50, 11},  {50, 100, 15},
      {0, 0, 0},     {0, 50, 8},    {100, 0, 15},  {100, -50, 8}, {100, -100, 0},
      {150, 0, 15},  {50, 200, 15}, {50, -200, 0},
  };
  // Each level as the web page offers it comes back as that level.
  for (int level = kMinDarkness; level <= kMaxDarkness; ++level) {
    EXPECT_EQ(darkness_level(100 * level / 15, 0), level) << level;
  }
  EXPECT_EQ(darkness_level(kDefaultDarknessPercent, 0), 8);
  for (const Case& c : darkness) {
    EXPECT_EQ(darkness_level(c.configured, c.relative), c.level)
        << "configured " << c.configured << ", print-darkness " << c.relative;
  }
  const int speeds[][2] = {{0, 3}, {2540, 1}, {3810, 2}, {6 * 2540, 6}, {100000, 6}, {1, 1}};
  for (const auto& speed : speeds) EXPECT_EQ(speed_level(speed[0]), speed[1]) << speed[0];
}

// A USB printer's IEEE 1284 device ID picks the model whose resolution its MDL field names, and
// only that field: a "300" elsewhere (a serial number, a command set) is nobody's resolution.
TEST(DriverTest, AutoAddPicksTheModelByTheResolutionItsModelNames) {
  struct Case {
    const char* device_id;
    const char* driver;  // null: not one of these printers
  };
  const Case cases[] = {
      {"MFG:VELNOR;MDL:M-4200 300dpi;CMD:VLN;", "velnor-300dpi"},
      {"MFG:VELNOR;MDL:M-4200 300DPI;", "velnor-300dpi"},
      {"MFG:VELNOR;MDL:M-2000 203dpi;", "velnor-203dpi"},
      {"MFG:VELNOR;MDL:M-2000;SN:300300;CMD:VLN300;", "velnor-203dpi"},
      {"MFG:OTHER;MDL:X 300dpi;", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device_id);
    const char* driver = autoadd_callback(nullptr, nullptr, c.device_id, nullptr);
    EXPECT_EQ(driver == nullptr ? std::string("null") : std::string(driver),
              c.driver == nullptr ? std::string("null") : std::string(c.driver));
  }
  EXPECT_EQ(autoadd_callback(nullptr, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace velnor::printer_app
