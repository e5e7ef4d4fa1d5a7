// TrueType text as a stored graphic, on the fake text device: geometry by orientation, the
// font request, the device names, every failure row, and the release of every object.
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "port/port_state.h"
#include "support/mono_image.h"
#include "support/port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

constexpr int kUntouched = -7;  // a cell value no call of these tests stores

// The image file the fake's drawing gives: all white but the top-left pixel, which the fake
// inks. Built independently of the encoder, from the image format alone.
std::string expected_pcx(int width, int height) {
  std::string file = pcx_header(width, height);
  auto white_run = [&](int count) {
    for (; count > 0; count -= 63) {
      file += static_cast<char>(0xC0 + std::min(count, 63));
      file += '\xFF';
    }
  };
  for (int line = 0; line < height; ++line) {
    if (line == 0) {
      file += "\xC1\x7F";
      white_run(width / 8 - 1);
    } else {
      white_run(width / 8);
    }
  }
  return file;
}

// What a successful call appends: deletion, download, placement.
std::string expected_output(const std::string& name, int width, int height, int x, int y) {
  const std::string pcx = expected_pcx(width, height);
  // The size counts the image bytes alone, and the placement follows them with no line break
  // between. For 128 x 32 it is 194: 128 of header, 4 for the first line (C1 7F CF FF) and 2 for
  // each of the other 31.
  return "GK\"" + name + "\"\r\n" + "GM\"" + name + "\"" + std::to_string(pcx.size()) + "\r\n" +
         pcx + "GG" + std::to_string(x) + "," + std::to_string(y) + ",\"" + name + "\"\r\n";
}

class TrueTypeTextTest : public PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    fake_.text().add_device("VELNOR M-4200");
    open_label();
    // Counted after the label is open, so that the buffers the port keeps while open are not taken
    // for leaks of the call under test.
    port_blocks_ = fake_.memory().live_blocks();
    // Seeded last, so that a later reading of this value shows that the call stored nothing, not
    // even a zero for success.
    port::state().last_error = kUntouched;
  }

  // Draws at 10,20 with a height of -40 and a weight of 400. The text comes before the name here,
  // but after it in the call itself.
  int draw(int orientation = 1, const char* text = "Hello", const char* name = "T1") {
    return VLN_DrawTextTrueTypeW(10, 20, -40, 0, "Arial", orientation, 400, 0, 0, 0, name, text);
  }

  // The release checks of the fixture, at any point.
  void expect_all_released() {
    EXPECT_EQ(fake_.text().live_objects(), 0u) << "GDI objects not released";
    EXPECT_EQ(fake_.text().violations(), 0) << "objects deleted while selected";
    EXPECT_EQ(fake_.memory().live_blocks(), port_blocks_) << "allocations not released";
    EXPECT_EQ(fake_.files().open_handles(), 1u) << "only the spool file stays open";
  }

  std::size_t port_blocks_ = 0;  // the port's own buffers
};

TEST_F(TrueTypeTextTest, NotOpenTouchesNothing) {
  ClosePort();
  // Seeded again after the close, so that the check below concerns the drawing call alone. The
  // error comes back as the result and is not stored in the cell.
  port::state().last_error = kUntouched;
  EXPECT_EQ(draw(), VLN_E_TRUETYPE_NOT_OPEN);
  EXPECT_EQ(GetErrState(), kUntouched);
  EXPECT_TRUE(fake_.text().fonts_requested().empty());
  EXPECT_TRUE(fake_.text().dc_requests().empty());
}

// One row: the orientation asked for and the text extent the fake reports, then the expected font
// escapement in tenths of a degree, bitmap size and drawing origin.
struct GeometryCase {
  int orientation;
  int cx, cy;
  int escapement;
  int width, height;
  int origin_x, origin_y;
};

TEST_F(TrueTypeTextTest, GeometryByOrientation) {
  // Both sides of the extent round up to a multiple of 32, and quarter turns then swap them. 33 x
  // 1 becomes 64 x 32, and orientation 2 makes it 32 x 64 with the origin at its bottom left,
  // 0,64. 64 x 32 is already exact and does not grow. Orientations outside 1 to 4 act as 1.
  const GeometryCase cases[] = {
      {1, 100, 20, 0, 128, 32, 0, 0},       {2, 100, 20, 900, 32, 128, 0, 128},
      {3, 100, 20, 1800, 128, 32, 128, 32}, {4, 100, 20, 2700, 32, 128, 32, 0},
      {0, 100, 20, 0, 128, 32, 0, 0},       {5, 100, 20, 0, 128, 32, 0, 0},
      {-1, 100, 20, 0, 128, 32, 0, 0},      {1, 64, 32, 0, 64, 32, 0, 0},
      {2, 33, 1, 900, 32, 64, 0, 64},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation) + ", extent " +
                 std::to_string(c.cx) + " x " + std::to_string(c.cy));
    ASSERT_EQ(VLN_ClearBuffer(), 0);
    mark();
    port::state().last_error = kUntouched;
    fake_.text().set_extent(c.cx, c.cy);
    // The fake's records run on across the cases, so this case's share is found from the counts
    // before the call.
    const std::size_t drawn_before = fake_.text().texts_drawn().size();
    const std::size_t requests_before = fake_.memory().requests().size();

    EXPECT_EQ(draw(c.orientation), 0);
    EXPECT_EQ(GetErrState(), 0);
    EXPECT_EQ(fake_.text().fonts_requested().back().escapement, c.escapement);
    // The turn is carried by the escapement alone; the font's own orientation field stays 0 even
    // for turned text.
    EXPECT_EQ(fake_.text().fonts_requested().back().orientation, 0);
    ASSERT_FALSE(fake_.text().bitmaps_created().empty());
    EXPECT_EQ(fake_.text().bitmaps_created().back().width, c.width);
    EXPECT_EQ(fake_.text().bitmaps_created().back().height, c.height);
    ASSERT_EQ(fake_.text().texts_drawn().size(), drawn_before + 1);
    EXPECT_EQ(fake_.text().texts_drawn().back().x, c.origin_x);
    EXPECT_EQ(fake_.text().texts_drawn().back().y, c.origin_y);
    EXPECT_EQ(fake_.text().texts_drawn().back().text, "Hello");
    // The pixel buffer is the first allocation of the call.
    ASSERT_GT(fake_.memory().requests().size(), requests_before);
    // One bit a pixel: 128 x 32 needs 512 bytes.
    EXPECT_EQ(fake_.memory().requests()[requests_before],
              static_cast<std::size_t>(c.width * c.height / 8));
    EXPECT_EQ(escaped(appended()), escaped(expected_output("T1", c.width, c.height, 10, 20)));
    expect_all_released();
  }
}

TEST_F(TrueTypeTextTest, FontRequestAndWeightRule) {
  const struct {
    int weight;
    // Zero and negative weights become 400, while positive ones pass unchanged, even 1.
    int passed;
  } cases[] = {{0, 400}, {-5, 400}, {INT_MIN, 400}, {1, 1}, {400, 400}, {700, 700}};
  for (const auto& c : cases) {
    SCOPED_TRACE("weight " + std::to_string(c.weight));
    // The three style arguments differ, so a swap between them, or a reduction to 0 or 1, would
    // show in the request below.
    EXPECT_EQ(VLN_DrawTextTrueTypeW(0, 0, -40, 7, "Arial", 2, c.weight, 1, 2, 3, "T1", "Hi"), 0);
    const platform::FontRequest& request = fake_.text().fonts_requested().back();
    EXPECT_EQ(request.weight, c.passed);
    EXPECT_EQ(request.height, -40);
    EXPECT_EQ(request.width, 7);
    EXPECT_EQ(request.escapement, 900);
    EXPECT_EQ(request.italic, 1u);
    EXPECT_EQ(request.underline, 2u);
    EXPECT_EQ(request.strikeout, 3u);
    EXPECT_EQ(fake_.text().face_names().back(), "Arial");
    // Measured and drawn with the text's length in bytes, in the font asked for.
    EXPECT_EQ(fake_.text().measures().back().text, "Hi");
    EXPECT_EQ(fake_.text().measures().back().length, 2);
    // Together with the next line this proves that the requested font was selected for measuring
    // and was still selected for drawing.
    EXPECT_NE(fake_.text().measures().back().font, FakeTextDevice::stock_font());
    EXPECT_EQ(fake_.text().texts_drawn().back().font, fake_.text().measures().back().font);
  }
}

TEST_F(TrueTypeTextTest, NullFaceIsPassedOnAsTheDefaultFace) {
  EXPECT_EQ(VLN_DrawTextTrueTypeW(0, 0, -40, 0, nullptr, 1, 400, 0, 0, 0, "T1", "Hello"), 0);
  // An empty optional stands for a null face, so replacing null with an empty string would fail
  // here.
  EXPECT_EQ(fake_.text().face_names().back(), std::nullopt);
}

TEST_F(TrueTypeTextTest, SecondDeviceNameWhenTheFirstIsMissing) {
  fake_.text().remove_device("VELNOR M-4200");
  fake_.text().add_device("VELNOR M-5300");
  EXPECT_EQ(draw(), 0);
  // The order matters: the second name is tried after the first has failed, and that first failure
  // leaves no error in the cell.
  EXPECT_EQ(fake_.text().dc_requests(),
            (std::vector<std::string>{"VELNOR M-4200", "VELNOR M-5300"}));
  EXPECT_EQ(GetErrState(), 0);
  EXPECT_EQ(escaped(appended()), escaped(expected_output("T1", 128, 32, 10, 20)));
}

TEST_F(TrueTypeTextTest, StockFontWhenNoFontCanBeMade) {
  // Limits the fault to font creation, so the next such call fails and the rest of the drawing
  // runs normally.
  fake_.faults().only({Call::kCreateFont});
  fake_.faults().fail_next();
  EXPECT_EQ(draw(), 0);
  EXPECT_EQ(fake_.text().measures().back().font, FakeTextDevice::stock_font());
  EXPECT_EQ(fake_.text().texts_drawn().back().font, FakeTextDevice::stock_font());
  EXPECT_EQ(escaped(appended()), escaped(expected_output("T1", 128, 32, 10, 20)));
}

// One failure: how to provoke it, the result, the cell afterwards, and whether a bitmap had been
// created by then, which shows how far the call got.
struct FailureCase {
  const char* name;
  std::function<void(FakePlatform&)> arrange;
  int result;
  int cell;
  bool bitmap_created;
};

// Every row appends nothing.
TEST_F(TrueTypeTextTest, FailuresAppendNothing) {
  auto fail_once = [](Call call) {
    // Captures the call by value, because the returned function runs long after fail_once has
    // returned.
    return [call](FakePlatform& fake) {
      fake.faults().only({call});
      fake.faults().fail_next();
    };
  };
  // The missing device, the lack of pixel memory and the image file report a code in both result
  // and cell. The other rows give 0 and leave the cell alone, so a caller cannot tell them from
  // success by the result.
  const FailureCase cases[] = {
      {"no printer device", [](FakePlatform& fake) { fake.text().remove_device("VELNOR M-4200"); },
       VLN_E_TRUETYPE_NO_DEVICE, VLN_E_TRUETYPE_NO_DEVICE, false},
      {"no memory for the pixels", fail_once(Call::kAllocate), VLN_E_TRUETYPE_NO_MEMORY,
       VLN_E_TRUETYPE_NO_MEMORY, true},
      {"no memory device context", fail_once(Call::kCreateCompatibleDc), 0, kUntouched, true},
      {"measurement fails", fail_once(Call::kTextExtent), 0, kUntouched, false},
      {"bitmap cannot be created", fail_once(Call::kCreateBitmap), 0, kUntouched, false},
      {"bitmap size unreadable", fail_once(Call::kBitmapSize), 0, kUntouched, true},
      {"bitmap size misreported",
       [](FakePlatform& fake) { fake.text().misreport_bitmap_size(0, 32); }, 0, kUntouched, true},
      {"image file cannot be created", fail_once(Call::kCreate), VLN_E_PCX_TEMPORARY_FAILED,
       VLN_E_PCX_TEMPORARY_FAILED, true},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t bitmaps_before = fake_.text().bitmaps_created().size();
    c.arrange(fake_);
    port::state().last_error = kUntouched;
    EXPECT_EQ(draw(), c.result);
    EXPECT_EQ(GetErrState(), c.cell);
    EXPECT_EQ(escaped(appended()), escaped(""));
    EXPECT_EQ(fake_.text().bitmaps_created().size() > bitmaps_before, c.bitmap_created);
    // Undoes whatever the row arranged, so that the next one starts with no fault, true bitmap
    // sizes and the printer present.
    fake_.faults().clear();
    fake_.text().misreport_bitmap_size(0, 0);
    fake_.text().add_device("VELNOR M-4200");
    expect_all_released();
  }
}

TEST_F(TrueTypeTextTest, NothingToDrawAppendsNothing) {
  // Each row is an extent that must stop the call before a bitmap is made. Rounding INT_MAX up to
  // a multiple of 32 would overflow an int, so that width has to be ruled out before the rounding.
  const struct {
    const char* name;
    const char* text;
    int cx, cy;
  } cases[] = {
      {"empty text", "", 0, 46},
      {"null text", nullptr, 0, 46},
      {"no width", "Hello", 0, 20},
      {"no height", "Hello", 100, 0},
      {"negative width", "Hello", -5, 20},
      {"width beyond a bitmap", "Hello", INT_MAX, 20},
      {"height beyond a bitmap", "Hello", 100, 40000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.text().set_extent(c.cx, c.cy);
    const std::size_t bitmaps_before = fake_.text().bitmaps_created().size();
    EXPECT_EQ(draw(1, c.text), 0);
    // The cell is not seeded again between rows: the value from SetUp must survive them all.
    EXPECT_EQ(GetErrState(), kUntouched);
    EXPECT_EQ(escaped(appended()), escaped(""));
    EXPECT_EQ(fake_.text().bitmaps_created().size(), bitmaps_before);
    expect_all_released();
  }
  // Index 1 is the second row, which relies on each call measuring exactly once.
  EXPECT_EQ(fake_.text().measures()[1].text, "");  // the null text is measured as empty
  EXPECT_EQ(fake_.text().measures()[1].length, 0);
}

TEST_F(TrueTypeTextTest, BadGraphicNamesAreRefusedDownstream) {
  // The last name has 17 characters.
  const char* names[] = {nullptr, "", "ABCDEFGHIJKLMNOPQ"};
  for (const char* name : names) {
    SCOPED_TRACE(name != nullptr ? escaped(name) : "null");
    ASSERT_EQ(VLN_ClearBuffer(), 0);
    mark();
    const int result = draw(1, "Hello", name);
    EXPECT_LT(result, 0);
    EXPECT_EQ(GetErrState(), result);
    // Looks for the placement alone, so output from the steps before it would not fail this check.
    EXPECT_EQ(appended().find("GG10,20"), std::string::npos) << escaped(appended());
    expect_all_released();
  }
}

TEST_F(TrueTypeTextTest, FailedPlacementKeepsResultZero) {
  // Count the writes of a whole call, then fail its last one: the placement's append.
  fake_.faults().only({Call::kWrite});
  // Calls are numbered from 1, so 0 fails none and the run just counts the writes.
  fake_.faults().fail_nth(0);
  ASSERT_EQ(draw(), 0);
  const long writes = fake_.faults().counted();
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  mark();
  fake_.faults().only({Call::kWrite});
  // Armed after the buffer is cleared, so that the count starts with the drawing call's own
  // writes.
  fake_.faults().fail_nth(writes);
  EXPECT_EQ(draw(), 0);
  // The result stays 0, so the cell is the one place where a caller sees that the graphic was
  // stored but not placed.
  EXPECT_EQ(GetErrState(), VLN_E_PCX_DRAW_APPEND_FAILED);
  const std::string full = expected_output("T1", 128, 32, 10, 20);
  // Cuts at the last GG, which is the placement, leaving the deletion and the complete download.
  EXPECT_EQ(escaped(appended()), escaped(full.substr(0, full.rfind("GG"))));
}

// Fails each text-device call in turn: whatever fails, every object is released once and none
// while selected, the result is 0 (these calls have no codes of their own), and the output is
// either nothing or the whole graphic.
TEST_F(TrueTypeTextTest, FaultSweepOverTextDeviceCalls) {
  fake_.text().add_device("VELNOR M-5300");
  const std::string full = expected_output("T1", 128, 32, 10, 20);
  for (FaultSweep sweep(fake_.faults()); sweep.next();) {
    ASSERT_EQ(VLN_ClearBuffer(), 0);
    mark();
    fake_.faults().clear_log();
    fake_.faults().only({Call::kCreateFont, Call::kStockFont, Call::kCreateDc,
                         Call::kCreateCompatibleDc, Call::kSelectObject, Call::kTextExtent,
                         Call::kCreateBitmap, Call::kSetBitmapBits, Call::kBitmapSize,
                         Call::kTextOut, Call::kGetBitmapBits, Call::kDeleteObject,
                         Call::kDeleteDc});
    sweep.arm();
    const int result = draw();
    const bool injected = sweep.disarm();
    std::string log;
    for (const std::string& call : fake_.faults().log()) log += call + " ";
    SCOPED_TRACE("failing text-device call " + std::to_string(sweep.n()) + ": " + log);
    EXPECT_EQ(result, 0);
    const std::string output = appended();
    // A failed drawing or read-back leaves the image blank, so only the frame is compared.
    if (!output.empty()) {
      EXPECT_EQ(output.substr(0, 9),
                "GK\"T1\"\r\n"
                "G");
      const std::string placement = "GG10,20,\"T1\"\r\n";
      EXPECT_EQ(output.substr(output.size() - placement.size()), placement);
    }
    expect_all_released();
    if (!injected) {
      EXPECT_EQ(escaped(output), escaped(full));
    }
  }
}

// Fails every call of the platform in turn, files and memory included.
TEST_F(TrueTypeTextTest, FaultSweepOverEveryCall) {
  for (FaultSweep sweep(fake_.faults()); sweep.next();) {
    ASSERT_EQ(VLN_ClearBuffer(), 0);
    mark();
    port::state().last_error = kUntouched;
    sweep.arm();
    const int result = draw();
    sweep.disarm();
    SCOPED_TRACE("failing call " + std::to_string(sweep.n()));
    EXPECT_LE(result, 0);
    if (result < 0) {
      EXPECT_EQ(GetErrState(), result);
      EXPECT_EQ(appended().find("GG10,20"), std::string::npos);
    }
    expect_all_released();
  }
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  mark();
  EXPECT_EQ(draw(), 0);
  EXPECT_EQ(escaped(appended()), escaped(expected_output("T1", 128, 32, 10, 20)));
}

}  // namespace
}  // namespace velnor::testing
