/*
 * Checks barcode and PDF417 drawing by reading the pictures back. decode_dots hands dots to
 * zxing-cpp, and is reached through decode for an image straight from the drawing functions and
 * through print_and_decode for a label that went through a whole virtual printer. kDecodeCases
 * serves both ways, so drawing and rendering must agree on the same expected text. What a decoder
 * would tolerate, such as exact element widths, is measured with runs, and Postnet is read by bar
 * height. The refusal tests compare error texts and, for barcodes, require that no pixels come
 * back.
 */
#include "preview/symbols.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ReadBarcode.h"
#include "velnor_preview.h"

namespace velnor::preview {
namespace {

using ZXing::BarcodeFormat;

// Decodes dots (ink(x, y) true for black) with zxing-cpp after giving them a quiet zone; empty
// when nothing was found. Only a turned symbol needs zxing to try the other orientations.
template <typename Ink>
std::string decode_dots(int width, int height, Ink ink, BarcodeFormat format, bool with_addon,
                        bool turned) {
  // Bars start at the image's very edge, so without this white border a reader would have no quiet
  // zone to find the symbol by.
  const int margin = 40;
  const int full_width = width + 2 * margin;
  const int full_height = height + 2 * margin;
  std::vector<std::uint8_t> lum(static_cast<std::size_t>(full_width) * full_height, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Only black dots are written, because the buffer starts white; the margin shifts both
      // coordinates.
      if (ink(x, y)) lum[static_cast<std::size_t>(y + margin) * full_width + x + margin] = 0;
    }
  }
  ZXing::DecodeHints hints;
  hints.setFormats(format);
  hints.setTryRotate(turned);
  // Without this zxing drops the Codabar start and stop letters, and "A40156B" would come back as
  // "40156".
  hints.setReturnCodabarStartEnd(true);
  // Require makes zxing reject a symbol whose add-on is missing or unreadable, so such a case
  // fails instead of passing on the main symbol alone.
  if (with_addon) hints.setEanAddOnSymbol(ZXing::EanAddOnSymbol::Require);
  const ZXing::Result result = ZXing::ReadBarcode(
      ZXing::ImageView(lum.data(), full_width, full_height, ZXing::ImageFormat::Lum), hints);
  if (!result.isValid()) return {};
  // The raw bytes are taken rather than the text, so zero bytes and bytes above 127 come back
  // unconverted.
  return std::string(result.bytes().begin(), result.bytes().end());
}

std::string decode(const Bitmap& image, BarcodeFormat format, bool with_addon = false) {
  return decode_dots(
      image.width, image.height,
      [&](int x, int y) {
        // A Bitmap holds one byte a dot with no row padding, so the width is also the row step.
        return image.pixels[static_cast<std::size_t>(y) * image.width + x] != 0;
      },
      format, with_addon, true);
}

// The widths of the bars and spaces along one row, left to right, starting with a bar.
std::vector<int> runs(const Bitmap& image, int row) {
  std::vector<int> widths;
  const std::uint8_t* line = image.pixels.data() + static_cast<std::size_t>(row) * image.width;
  for (int x = 0; x < image.width;) {
    // The run starts at x itself, so end moves at least one dot and the loop finishes. Only
    // changes of colour are noted: a row of 4 white and 6 black dots gives 4, 6 just as the
    // reverse colours would, and the sum is the image width.
    int end = x;
    while (end < image.width && line[end] == line[x]) ++end;
    widths.push_back(end - x);
    x = end;
  }
  return widths;
}

// Draws a barcode without its readable line, so the image holds bars alone and its height is the
// bar height. The default sizes serve tests that care only about the content.
SymbolResult bars(std::string_view type, std::string_view data, int narrow = 2, int wide = 5,
                  int height = 60) {
  return draw_barcode(type, narrow, wide, height, false, data, 203, nullptr);
}

struct DecodeCase {
  const char* type;
  const char* data;
  BarcodeFormat format;
  // Includes whatever the encoder adds. "978020137962" gains the check digit 4, an add-on follows
  // after a space, and Code 39 type 3C on "VELNOR42" gains H: the character values add up to 146,
  // and 146 mod 43 is 17, the value of H.
  const char* decoded;
  // Set for the cases with 2 or 5 extra digits, where the decoder must then find the add-on as
  // well.
  bool addon;
};

// Every type, with the data forms each takes, and what a reader gets back.
const DecodeCase kDecodeCases[] = {
    {"1", "SHP0042000123", BarcodeFormat::Code128, "SHP0042000123", false},
    {"1", "abc\001123456", BarcodeFormat::Code128, "abc\001123456", false},
    {"1A", "ABC\00112", BarcodeFormat::Code128, "ABC\00112", false},
    {"1B", "Ab123456", BarcodeFormat::Code128, "Ab123456", false},
    {"1C", "12345678", BarcodeFormat::Code128, "12345678", false},
    {"1E", "[01]09501101530003[10]ABC", BarcodeFormat::Code128, "010950110153000310ABC", false},
    {"1E", "(01)09501101530003", BarcodeFormat::Code128, "0109501101530003", false},
    {"1E", "0109501101530003", BarcodeFormat::Code128, "0109501101530003", false},
    {"0", "12345678901234567", BarcodeFormat::Code128, "00123456789012345675", false},
    {"0", "123456789012345675", BarcodeFormat::Code128, "00123456789012345675", false},
    {"0", "0012345678901234567", BarcodeFormat::Code128, "00123456789012345675", false},
    {"0", "00123456789012345675", BarcodeFormat::Code128, "00123456789012345675", false},
    {"3", "VELNOR-42", BarcodeFormat::Code39, "VELNOR-42", false},
    {"3C", "VELNOR42", BarcodeFormat::Code39, "VELNOR42H", false},
    {"9", "VELNOR 93", BarcodeFormat::Code93, "VELNOR 93", false},
    {"E30", "978020137962", BarcodeFormat::EAN13, "9780201379624", false},
    {"E30", "9780201379624", BarcodeFormat::EAN13, "9780201379624", false},
    {"E32", "97802013796212", BarcodeFormat::EAN13, "9780201379624 12", true},
    {"E35", "978020137962490000", BarcodeFormat::EAN13, "9780201379624 90000", true},
    {"E80", "1234567", BarcodeFormat::EAN8, "12345670", false},
    {"E82", "1234567012", BarcodeFormat::EAN8, "12345670 12", true},
    {"E85", "123456752495", BarcodeFormat::EAN8, "12345670 52495", true},
    {"UA0", "03600029145", BarcodeFormat::UPCA, "036000291452", false},
    {"UA2", "03600029145299", BarcodeFormat::UPCA, "036000291452 99", true},
    {"UA5", "03600029145212345", BarcodeFormat::UPCA, "036000291452 12345", true},
    {"UE0", "0123456", BarcodeFormat::UPCE, "01234565", false},
    {"UE0", "01234565", BarcodeFormat::UPCE, "01234565", false},
    {"UE2", "012345612", BarcodeFormat::UPCE, "01234565 12", true},
    {"UE5", "12345652495", BarcodeFormat::UPCE, "01234565 52495", true},
    {"2", "123456", BarcodeFormat::ITF, "123456", false},
    {"2", "12345", BarcodeFormat::ITF, "012345", false},
    {"2C", "1234", BarcodeFormat::ITF, "012348", false},
    {"2D", "1234", BarcodeFormat::ITF, "012348", false},
    {"K", "A40156B", BarcodeFormat::Codabar, "A40156B", false},
};

TEST(DrawBarcode, EveryTypeDecodesToItsData) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(std::string(c.type) + " \"" + c.data + "\"");
    const SymbolResult result = bars(c.type, c.data);
    ASSERT_TRUE(result.ok) << result.error;
    // No readable line was asked for, so nothing may be added below the 60 dots of bars.
    EXPECT_EQ(result.image.height, 60);
    EXPECT_EQ(decode(result.image, c.format, c.addon), c.decoded);
  }
}

// Narrow and wide are the printer's, not the encoder's ratio; bars start at the image's left edge.
TEST(DrawBarcode, ElementsHaveTheWidthsAsked) {
  struct Case {
    const char* type;
    const char* data;
    int narrow;
    int wide;
    // Each run length that must occur, and no other. Two-width codes give just narrow and wide.
    // Code 128, Code 93 and EAN-13 are built of modules one to four narrow widths wide and must
    // ignore wide, which is why their cases pass odd values such as 99 or 1.
    std::set<int> widths;
    BarcodeFormat format;
  };
  const Case cases[] = {
      {"3", "WIDTHS", 3, 7, {3, 7}, BarcodeFormat::Code39},
      {"3", "WIDTHS", 1, 3, {1, 3}, BarcodeFormat::Code39},
      {"2", "20242025", 2, 6, {2, 6}, BarcodeFormat::ITF},
      {"K", "B12345D", 3, 8, {3, 8}, BarcodeFormat::Codabar},
      {"1", "WIDTHS", 3, 99, {3, 6, 9, 12}, BarcodeFormat::Code128},
      {"9", "WIDTHS", 4, 1, {4, 8, 12, 16}, BarcodeFormat::Code93},
      {"E30", "9780201379624", 3, 1, {3, 6, 9, 12}, BarcodeFormat::EAN13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " narrow " + std::to_string(c.narrow));
    const SymbolResult result = bars(c.type, c.data, c.narrow, c.wide);
    ASSERT_TRUE(result.ok) << result.error;
    // Row 30 lies in the middle of the 60 rows and stands for the others, which are compared with
    // it below.
    const std::vector<int> widths = runs(result.image, 30);
    EXPECT_EQ(std::set<int>(widths.begin(), widths.end()), c.widths);
    EXPECT_EQ(result.image.pixels[30 * result.image.width], 1) << "first bar at x 0";
    // One dot before the start of row 31 is the last dot of row 30.
    EXPECT_EQ(result.image.pixels[31 * result.image.width - 1], 1) << "last bar at the right edge";
    for (int y = 0; y < result.image.height; ++y) EXPECT_EQ(runs(result.image, y), widths);
    // The decoded text is compared with the data itself, so the cases here use data to which the
    // encoder adds nothing a reader would report; the EAN-13 number already has its check digit.
    EXPECT_EQ(decode(result.image, c.format), c.data);
  }
  // EAN-13 is 95 modules, Code 128 of six characters 101: the width follows from the module alone.
  EXPECT_EQ(bars("E30", "978020137962", 3).image.width, 95 * 3);
  // Start, six characters and check take 11 modules each and the stop takes 13, so 8 × 11 + 13 =
  // 101 modules, or 303 dots at 3 dots a module.
  EXPECT_EQ(bars("1", "WIDTHS", 3).image.width, ((1 + 6 + 1) * 11 + 13) * 3);
}

// A forced subset shows in the start character; subset B never packs digits in pairs.
TEST(DrawBarcode, ForcedCode128Subsets) {
  // The 11 modules of the two start characters, 1 for black. They agree in the first seven modules
  // and differ after that, so the whole character is compared.
  const std::string start_b = "11010010000";
  const std::string start_c = "11010011100";
  auto start = [](const SymbolResult& result) {
    std::string modules;
    // The symbols are drawn with a narrow width of 1, so one dot of the top row is one module.
    for (int x = 0; x < 11; ++x) modules += result.image.pixels[x] ? '1' : '0';
    return modules;
  };
  const SymbolResult b = bars("1B", "12345678", 1);
  const SymbolResult c = bars("1C", "12345678", 1);
  // This has to stop the test on a refusal, because start reads the first 11 pixels without
  // checking that there are any.
  ASSERT_TRUE(b.ok && c.ok);
  EXPECT_EQ(start(b), start_b);
  EXPECT_EQ(start(c), start_c);
  // Eight digits in subset B come to 123 modules; the line below expects 79, as subset C puts two
  // digits in each character.
  EXPECT_EQ(b.image.width, 11 * (1 + 8 + 1) + 13);  // start, one character a digit, check, stop
  EXPECT_EQ(c.image.width, 11 * (1 + 4 + 1) + 13);
}

// Postnet: zxing-cpp reads none, so the bars are read here by their heights (tall = 1 in the
// 7-4-2-1-0 weights of each five-bar digit, between two tall frame bars).
TEST(DrawBarcode, PostnetBarsCarryTheDigits) {
  for (const std::string data : {"12345", "123456789", "55555123499"}) {
    SCOPED_TRACE(data);
    const SymbolResult result = bars("P", data, 3, 1, 50);
    ASSERT_TRUE(result.ok) << result.error;
    const Bitmap& image = result.image;
    std::vector<int> heights;
    // Bars and gaps are both 3 dots wide here, so a new bar begins every 6 dots.
    for (int x = 0; x < image.width; x += 6) {
      int top = 0;
      // The search goes down from the top and ends at the image's height, so a column without ink
      // gives height 0, which the set of allowed heights below rejects.
      while (top < image.height && !image.pixels[static_cast<std::size_t>(top) * image.width + x]) {
        ++top;
      }
      heights.push_back(image.height - top);
    }
    // Two frame bars plus five for each digit and for the check digit: "12345" gives 2 + 5 × 6 =
    // 32 bars.
    ASSERT_EQ(heights.size(), 2 + 5 * (data.size() + 1));
    EXPECT_EQ(heights.front(), 50);
    EXPECT_EQ(heights.back(), 50);
    EXPECT_EQ(std::set<int>(heights.begin(), heights.end()), (std::set<int>{20, 50}));
    const int weights[] = {7, 4, 2, 1, 0};
    std::string digits;
    int sum = 0;
    // The bound is inclusive because the check digit follows the data. It counts in the sum but is
    // not added to digits: 1 + 2 + 3 + 4 + 5 is 15, so the check digit is 5 and the sum 20.
    for (std::size_t digit = 0; digit <= data.size(); ++digit) {
      int value = 0;
      for (int bar = 0; bar < 5; ++bar) {
        if (heights[1 + 5 * digit + bar] == 50) value += weights[bar];
      }
      // Zero is written with the bars of weight 7 and 4 tall, which add up to 11.
      value = value == 11 ? 0 : value;
      sum += value;
      if (digit < data.size()) digits += static_cast<char>('0' + value);
    }
    EXPECT_EQ(digits, data);
    EXPECT_EQ(sum % 10, 0) << "check digit";
    // Tall and short bars all stand on the bottom row, so it must alternate 3 black and 3 white
    // dots from end to end: 63 runs for 32 bars.
    EXPECT_EQ(runs(image, 49), std::vector<int>(2 * heights.size() - 1, 3));
  }
}

// A stand-in font: every character a 6 x 10 black cell, so the line's place can be seen.
struct RecordingFont {
  // Each text the font was asked to draw, in order. It shows both what the readable line said and
  // whether the font was called at all.
  std::vector<std::string> lines;
  Bitmap operator()(std::string_view text) {
    lines.emplace_back(text);
    Bitmap image;
    image.width = static_cast<int>(text.size()) * 6;
    image.height = 10;
    // Solid cells make every row of the line one unbroken run, so its left edge and width can be
    // read with runs.
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 1);
    return image;
  }
};

TEST(DrawBarcode, ReadableLineUnderTheBars) {
  struct Case {
    const char* type;
    const char* data;
    // The text the font must receive, which is not always the data. A control character becomes a
    // space, Code 39 shows its asterisks and the check character X of "ABC" (10 + 11 + 12 = 33),
    // and bracketed GS1 identifiers appear in parentheses. Type 2D shows its check digit 8, while
    // 2C leaves it out.
    const char* line;
  };
  const Case cases[] = {
      {"1", "SHP0042000123", "SHP0042000123"},
      {"1", "caf\xe9\001", "caf\xe9 "},  // a byte a character; no control characters
      {"3", "ABC", "*ABC*"},
      {"3C", "ABC", "*ABCX*"},
      {"2C", "1234", "01234"},
      {"2D", "1234", "012348"},
      {"E32", "97802013796212", "9780201379624 12"},
      {"1E", "0109501101530003", "0109501101530003"},
      {"1E", "[01]09501101530003", "(01)09501101530003"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    RecordingFont font;
    // The lambda refers to this font rather than holding a copy, so the text recorded while
    // drawing can be read from it afterwards.
    const SymbolResult result = draw_barcode(c.type, 2, 5, 40, true, c.data, 203,
                                             [&](std::string_view text) { return font(text); });
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(font.lines, std::vector<std::string>{c.line});
    const Bitmap& image = result.image;
    const int text_width = static_cast<int>(font.lines[0].size()) * 6;
    ASSERT_EQ(image.height, 40 + 2 + 10);  // bars, a 2-dot gap at 203 dpi, the line
    // The same symbol without a line is the reference: adding the line must leave the bars exactly
    // as they were.
    const SymbolResult plain = bars(c.type, c.data, 2, 5, 40);
    const int bars_width = plain.image.width;
    ASSERT_EQ(image.width, std::max(bars_width, text_width));
    // A line narrower than the bars is centred under them: 96 dots under 268 start at (268 - 96) /
    // 2 = 86. A wider line starts at 0 and widens the image instead.
    const int left = text_width <= bars_width ? (bars_width - text_width) / 2 : 0;
    for (int y = 0; y < 40; ++y) {
      // Rows are compared one by one because the two images have different row lengths when the
      // text is wider than the bars.
      ASSERT_TRUE(std::equal(plain.image.pixels.begin() + y * bars_width,
                             plain.image.pixels.begin() + (y + 1) * bars_width,
                             image.pixels.begin() + y * image.width));
    }
    for (int y = 40; y < image.height; ++y) {
      const std::vector<int> row = runs(image, y);
      if (y < 42) {
        EXPECT_EQ(row, std::vector<int>{image.width}) << "gap row " << y;
      } else if (left > 0) {
        // White, text, white. The right part is computed as the remainder, since it is one dot
        // wider than the left when the difference is odd.
        EXPECT_EQ(row, (std::vector<int>{left, text_width, image.width - left - text_width}));
      } else {
        // Only the first run is checked, because there is white after the text only where the bars
        // are wider by a single dot.
        EXPECT_EQ(row[0], text_width);
      }
    }
  }
  // Postnet has no readable line, and no font means none is drawn.
  RecordingFont font;
  const SymbolResult postnet = draw_barcode("P", 2, 2, 30, true, "12345", 203,
                                            [&](std::string_view text) { return font(text); });
  EXPECT_TRUE(postnet.ok && font.lines.empty() && postnet.image.height == 30);
  // Without a font the gap is left out too, so the height is that of the bars alone.
  EXPECT_EQ(draw_barcode("1", 2, 2, 30, true, "A", 203, nullptr).image.height, 30);
}

// A refusal in our words, exactly; where the expected text ends in "<zint>", zint gives the
// reason after our words, and its wording is zint's business, so only a reason is required.
::testing::AssertionResult says(const std::string& error, const std::string& expected) {
  const std::string marker = "<zint>";
  // The length is compared first, since subtracting the marker's length from a shorter text would
  // wrap around.
  const bool zint = expected.size() >= marker.size() &&
                    expected.compare(expected.size() - marker.size(), marker.size(), marker) == 0;
  const std::string ours = zint ? expected.substr(0, expected.size() - marker.size()) : expected;
  // The size must be strictly greater: an error that stops right after our words gives no reason
  // and does not match.
  const bool matches =
      zint ? error.size() > ours.size() && error.compare(0, ours.size(), ours) == 0 : error == ours;
  if (matches) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "error \"" << error << "\", expected \"" << expected << "\"";
}

TEST(DrawBarcode, RefusalsSayWhy) {
  struct Case {
    const char* type;
    const char* data;
    int narrow, wide, height;
    // For the size limits, each side and the total are tested apart. Ten letters in Code 128 make
    // 12 × 11 + 13 = 145 modules, so 100-dot modules give 14500 dots, within a side, but times
    // 30000 rows that is 435000000 dots, over the total.
    const char* error;
  };
  const Case cases[] = {
      {"X9", "1", 2, 4, 50, "unknown barcode type \"X9\""},
      {"1a", "1", 2, 4, 50, "unknown barcode type \"1a\""},
      {"", "1", 2, 4, 50, "unknown barcode type \"\""},
      {"1", "", 2, 4, 50, "Code 128 refused the data: <zint>"},
      {"1A", "abc", 2, 4, 50, "Code 128 subset A holds bytes 0 to 95 only"},
      {"1B", "AB\tC", 2, 4, 50, "Code 128 subset B holds bytes 32 to 127 only"},
      {"1C", "123", 2, 4, 50, "Code 128 subset C holds an even number of digits only"},
      {"1C", "12AB", 2, 4, 50, "Code 128 subset C holds an even number of digits only"},
      {"1E", "[01]0950110153", 2, 4, 50, "GS1-128 refused the data: <zint>"},
      {"0", "1234", 2, 4, 50,
       "shipping container code needs 17 or 18 digits, optionally after \"00\""},
      {"0", "123456789012345670", 2, 4, 50,
       "Code 128 shipping container code check digit is 5, not 0"},
      {"3", "a~b", 2, 4, 50, "Code 39 refused the data: <zint>"},
      {"E30", "97802013796", 2, 4, 50, "EAN-13 needs 12 digits or one more with the check digit"},
      {"E32", "978020137962", 2, 4, 50,
       "EAN-13 needs 12 digits or one more with the check digit, then 2 add-on digits"},
      {"E30", "9780201379625", 2, 4, 50, "EAN-13 refused the data: <zint>"},
      {"UE0", "12345", 2, 4, 50,
       "UPC-E needs 6 digits (7 with the number system) or one more with the check digit"},
      {"UA0", "0360002914A", 2, 4, 50, "UPC-A data must be digits"},
      {"2", "12A4", 2, 4, 50, "Interleaved 2 of 5 refused the data: <zint>"},
      {"K", "1234", 2, 4, 50, "Codabar refused the data: <zint>"},
      {"P", "12AB5", 2, 4, 50, "Postnet refused the data: <zint>"},
      {"1", "A", 0, 4, 50, "narrow bar width must be at least 1 dot"},
      {"1", "A", -3, 4, 50, "narrow bar width must be at least 1 dot"},
      {"1", "A", 2, 4, 0, "bar height must be at least 1 dot"},
      {"3", "A", 3, 2, 50, "Code 39 needs a wide bar width of at least the narrow width"},
      {"1", "A", 2, 4, 32768,
       "symbol of 2 x 32768 dots is larger than 32767 dots a side or 67108864 dots in all"},
      {"1", "ABCDEFGHIJ", 300, 4, 50,
       "symbol of 33000 x 50 dots is larger than 32767 dots a side or 67108864 dots in all"},
      {"1", "ABCDEFGHIJ", 100, 4, 30000,
       "symbol of 14500 x 30000 dots is larger than 32767 dots a side or 67108864 dots in all"},
      {"3", "A", 1, 2147483647, 50,
       "symbol of 2147483647 x 50 dots is larger than 32767 dots a side or 67108864 dots in all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " \"" + c.data + "\"");
    const SymbolResult result = bars(c.type, c.data, c.narrow, c.wide, c.height);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(says(result.error, c.error));
    // A refusal must not leave a partly drawn image behind for a caller to use.
    EXPECT_TRUE(result.image.pixels.empty());
  }
  // This font claims 10 x 10 dots but returns no pixels. Copying such an image would read past its
  // data, so it has to be refused by name.
  const SymbolResult malformed = draw_barcode("1", 2, 2, 30, true, "A", 203, [](std::string_view) {
    Bitmap image;
    image.width = 10;
    image.height = 10;
    return image;
  });
  EXPECT_EQ(malformed.error, "the readable line came back as a malformed image");
}

constexpr char kSampleData[] = "SHP0042000123|J. Smith|12 Harbour Road|Porttown|1.2KG";

// The PDF417 of the sample label: 500 x 160 dots, security 3, 2-dot modules, 6-dot rows.
Pdf417Params sample_params() {
  // Module width and row height are not set here but come from the struct's defaults. The tests
  // below count on them being 2 and 6.
  Pdf417Params params;
  params.width = 500;
  params.height = 160;
  params.security = 3;
  return params;
}

// Columns are the data columns: a full row is 17 modules a column plus 69, a compact one 35.
int columns(const Bitmap& image, const Pdf417Params& params) {
  // Undoes the width formula: 274 dots at 2 dots a module are 137 modules, and (137 - 69) / 17
  // gives 4 columns.
  return (image.width / params.module_width - (params.truncated ? 35 : 69)) / 17;
}

TEST(DrawPdf417, SampleLabelDecodesToItsText) {
  for (const bool truncated : {false, true}) {
    SCOPED_TRACE(truncated ? "truncated" : "full");
    Pdf417Params params = sample_params();
    params.truncated = truncated;
    const SymbolResult result = draw_pdf417(params, kSampleData);
    ASSERT_TRUE(result.ok) << result.error;
    const Bitmap& image = result.image;
    EXPECT_LE(image.width, 500);
    EXPECT_LE(image.height, 160);
    EXPECT_EQ(image.height % 6, 0);
    // What remains after the fixed modules must be whole columns of 17, for the full and the
    // compact form alike.
    EXPECT_EQ((image.width / 2 - (truncated ? 35 : 69)) % 17, 0);
    for (int y = 0; y < image.height; y += 6) {
      const std::vector<int> row = runs(image, y);
      // Modules are 2 dots wide, so an odd run would mean that a bar was scaled or cut unevenly.
      for (int width : row) EXPECT_EQ(width % 2, 0);
      // The six dot rows of one symbol row must be identical, the first being the model for the
      // other five.
      for (int line = 1; line < 6; ++line) EXPECT_EQ(runs(image, y + line), row);
    }
    EXPECT_EQ(decode(image, BarcodeFormat::PDF417), kSampleData);
  }
}

TEST(DrawPdf417, ShapeKeepsWithinTheBounds) {
  struct Case {
    const char* name;
    // A zero in a bound or a maximum leaves it open. The narrow box is built from the width
    // formula: 2 × (69 + 17 × 2) = 206 dots, just enough for two columns.
    int width, height, module_width, row_height, max_rows, max_columns;
    int expect_columns;  // 0: any
    int expect_rows;     // 0: any
  };
  const Case cases[] = {
      {"columns asked", 0, 0, 2, 6, 0, 3, 3, 0},
      {"rows asked", 0, 0, 2, 6, 6, 0, 0, 6},
      {"low box widens the symbol", 0, 60, 2, 6, 0, 0, 0, 0},
      {"narrow box keeps it narrow", 2 * (69 + 17 * 2), 0, 2, 3, 0, 0, 2, 0},
      {"one-dot modules", 0, 0, 1, 1, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pdf417Params params = sample_params();
    params.width = c.width;
    params.height = c.height;
    params.module_width = c.module_width;
    params.row_height = c.row_height;
    params.max_rows = c.max_rows;
    params.max_columns = c.max_columns;
    const SymbolResult result = draw_pdf417(params, kSampleData);
    ASSERT_TRUE(result.ok) << result.error;
    const Bitmap& image = result.image;
    // The image has no border, so its height divides into whole symbol rows.
    const int rows = image.height / c.row_height;
    // Open bounds are skipped here and in the checks that follow; otherwise every symbol would
    // exceed a limit of 0.
    EXPECT_TRUE(c.width == 0 || image.width <= c.width) << image.width;
    EXPECT_TRUE(c.height == 0 || image.height <= c.height) << image.height;
    EXPECT_TRUE(c.max_rows == 0 || rows <= c.max_rows) << rows;
    EXPECT_TRUE(c.max_columns == 0 || columns(image, params) <= c.max_columns);
    EXPECT_TRUE(c.expect_rows == 0 || rows == c.expect_rows) << rows;
    EXPECT_TRUE(c.expect_columns == 0 || columns(image, params) == c.expect_columns)
        << columns(image, params);
    EXPECT_EQ(decode(image, BarcodeFormat::PDF417), kSampleData);
  }
}

TEST(DrawPdf417, BinaryDataSurvives) {
  std::string data;
  // Every byte value once, starting with zero. The data must therefore travel by length, as a
  // string that ends at a zero byte would be empty.
  for (int byte = 0; byte < 256; ++byte) data += static_cast<char>(byte);
  Pdf417Params params;
  params.security = 5;
  const SymbolResult result = draw_pdf417(params, data);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(decode(result.image, BarcodeFormat::PDF417), data);
}

TEST(DrawPdf417, RefusalsSayWhy) {
  struct Case {
    const char* name;
    Pdf417Params params;
    std::string data;
    // A shape in the message is the one that was refused. With height 20 only 3 rows of 6 dots
    // fit, while the 500 dots hold 250 modules, so (250 - 69) / 17 gives 10 columns, and the text
    // needs 6 rows at that width.
    const char* error;
  };
  // Each case starts from the sample's valid settings and names only the fields it changes, so the
  // refusal can be traced to those.
  auto with = [](auto change) {
    Pdf417Params params = sample_params();
    change(params);
    return params;
  };
  const Case cases[] = {
      {"security", with([](Pdf417Params& p) { p.security = 9; }), kSampleData,
       "PDF417 security level must be 0 to 8"},
      {"negative security", with([](Pdf417Params& p) { p.security = -1; }), kSampleData,
       "PDF417 security level must be 0 to 8"},
      {"compression", with([](Pdf417Params& p) { p.compression = 2; }), kSampleData,
       "PDF417 compression flag must be 0 or 1"},
      {"module width", with([](Pdf417Params& p) { p.module_width = 0; }), kSampleData,
       "PDF417 module width and row height must be at least 1 dot"},
      {"row height", with([](Pdf417Params& p) { p.row_height = -6; }), kSampleData,
       "PDF417 module width and row height must be at least 1 dot"},
      {"rows", with([](Pdf417Params& p) { p.max_rows = 2; }), kSampleData,
       "PDF417 rows must be 0 (automatic) or 3 to 90"},
      {"columns", with([](Pdf417Params& p) { p.max_columns = 31; }), kSampleData,
       "PDF417 columns must be 0 (automatic) or 1 to 30"},
      {"bounds", with([](Pdf417Params& p) { p.width = -1; }), kSampleData,
       "PDF417 bounding width and height must not be negative"},
      {"no data", sample_params(), "", "PDF417 refused the data: <zint>"},
      {"box too small", with([](Pdf417Params& p) { p.height = 20; }), kSampleData,
       "PDF417 of 6 rows and 10 columns does not fit the bounds asked for"},
      {"box too narrow", with([](Pdf417Params& p) { p.width = 100; }), kSampleData,
       "PDF417 of 13 rows and 4 columns does not fit the bounds asked for"},
      {"rows and columns too few", with([](Pdf417Params& p) {
         // Two columns would need 26 rows for this text, so the two maxima cannot both be kept.
         p.max_rows = 3;
         p.max_columns = 2;
       }),
       kSampleData, "PDF417 of 26 rows and 2 columns does not fit the bounds asked for"},
      {"huge modules", with([](Pdf417Params& p) {
         // The box is opened so that the overall size limit decides and not the bounds. Four
         // columns are 137 modules, and at 300 dots each that makes 41100 dots, with 13 rows
         // making 3900.
         p.width = 0;
         p.height = 0;
         p.module_width = 300;
         p.row_height = 300;
       }),
       kSampleData,
       "symbol of 41100 x 3900 dots is larger than 32767 dots a side or 67108864 dots in all"},
      {"too much data", sample_params(), std::string(3000, 'x'), "PDF417 refused the data: <zint>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SymbolResult result = draw_pdf417(c.params, c.data);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(says(result.error, c.error));
  }
}

// Through the whole renderer, as a host sees it: a job fed to a virtual printer, its one label
// decoded. The symbol turns about (406, 406), the middle of an 812-dot square label.
struct PrintedLabel {
  // Stays empty when no label came out or nothing could be read.
  std::string decoded;
  std::vector<std::string> diagnostics;
};

PrintedLabel print_and_decode(const std::string& line, BarcodeFormat format, bool with_addon) {
  // The smart pointer destroys the printer on each of the return paths below.
  std::unique_ptr<VlnpPrinter, decltype(&vlnp_destroy)> printer(vlnp_create(203, 812),
                                                                &vlnp_destroy);
  const std::string job = "N\r\nq812\r\nQ812,24\r\n" + line + "\r\nW1,1\r\n";
  PrintedLabel printed;
  if (!printer || vlnp_feed(printer.get(), job.data(), job.size()) != 0 ||
      vlnp_end_job(printer.get()) != 0) {
    // Failures are reported as diagnostics, because the tests expect that list to be empty and
    // then show its content when it is not.
    printed.diagnostics.push_back("the printer took no job");
    return printed;
  }
  for (std::size_t i = 0; i < vlnp_diagnostic_count(printer.get()); ++i) {
    VlnpDiagnostic diagnostic;
    if (vlnp_diagnostic(printer.get(), i, &diagnostic) == 0) {
      printed.diagnostics.emplace_back(diagnostic.message);
    }
  }
  VlnpLabel label;
  if (vlnp_label_count(printer.get()) != 1 || vlnp_label(printer.get(), 0, &label) != 0) {
    printed.diagnostics.push_back("no label printed");
    return printed;
  }
  // The label's bits belong to the printer, so they are decoded here while it is still alive, and
  // only strings leave the function.
  printed.decoded = decode_dots(
      label.width, label.height,
      [&](int x, int y) {
        // A printed label is packed eight dots to a byte with its own row step, unlike the Bitmap
        // that decode reads.
        return packed_dot(label.bits + static_cast<std::size_t>(y) * label.stride, x);
      },
      format, with_addon, true);
  return printed;
}

TEST(RenderedSymbols, EveryTypeDecodesInEachRotation) {
  for (const DecodeCase& c : kDecodeCases) {
    for (int rotation = 0; rotation < 4; ++rotation) {
      SCOPED_TRACE(std::string(c.type) + " \"" + c.data + "\" rotation " +
                   std::to_string(rotation));
      // The sizes 2, 5 and 60 are the defaults of bars, so a case drawn directly and the same case
      // printed differ only in the path taken. The data goes between the quotes unescaped, which
      // works because no case contains a quote.
      const std::string line =
          "B406,406," + std::to_string(rotation) + "," + c.type + ",2,5,60,B,\"" + c.data + "\"";
      const PrintedLabel printed = print_and_decode(line, c.format, c.addon);
      EXPECT_EQ(printed.diagnostics, std::vector<std::string>{});
      // The expected text is the same in all four rotations, since turning a symbol must not
      // change what it says.
      EXPECT_EQ(printed.decoded, c.decoded);
    }
  }
}

TEST(RenderedSymbols, SamplePdf417DecodesInEachRotation) {
  for (const int truncated : {0, 1}) {
    for (int rotation = 0; rotation < 4; ++rotation) {
      SCOPED_TRACE("t" + std::to_string(truncated) + " o" + std::to_string(rotation));
      // The box, security level, module width and row height repeat the sample settings used for
      // direct drawing; only t and o vary, giving eight labels in all.
      const std::string line = "b406,406,P,500,160,s3,c0,x2,y6,r0,l0,t" +
                               std::to_string(truncated) + ",o" + std::to_string(rotation) + ",\"" +
                               kSampleData + "\"";
      const PrintedLabel printed = print_and_decode(line, BarcodeFormat::PDF417, false);
      EXPECT_EQ(printed.diagnostics, std::vector<std::string>{});
      EXPECT_EQ(printed.decoded, kSampleData);
    }
  }
}

}  // namespace
}  // namespace velnor::preview
