// TrueType text as a graphic: the whole call (measure and render on the Linux text device,
// encode, write the image file, download into the spool file) against a floor doing the work
// any such call must do: a face already at its size, each distinct glyph of the line rendered
// once, the glyphs copied into a one-bit bitmap by bytes, the bitmap PCX-encoded in memory.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/posix/font_library.h"
#include "truetype/pcx.h"
#include "velnor.h"

namespace {

// A count of 30 drops only the final 6, so the longer run draws text ending in "12/202". An Arg
// above 31 would read past the characters.
constexpr char kLine[] = "Lot 2417-B  Best before 12/2026";  // 30 characters and a space
// Passed unchanged to the library call; the floor negates it to ask FreeType for 48 pixels.
constexpr int kHeight = -48;
constexpr const char* kFace = "DejaVu Sans";

// The port, on a file printer in a directory of its own, for the whole run.
class Label {
 public:
  // mkdtemp rewrites the pattern in place, so the directory's name can only be kept after it. The
  // chdir comes before OpenPort because the spool file lives in the current directory.
  Label() {
    char pattern[] = "/tmp/velnor-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
    directory_ = pattern;
    if (OpenPort(("file:" + directory_ + "/printer.out").c_str()) != 0) std::abort();
  }
  ~Label() {
    ClosePort();
    std::remove((directory_ + "/printer.out").c_str());
    rmdir(directory_.c_str());
  }

 private:
  std::string directory_;
};

// The first state.range(0) characters of kLine.
std::string text_of(const benchmark::State& state) {
  return std::string(kLine, static_cast<std::size_t>(state.range(0)));
}

void BM_WholeCall(benchmark::State& state) {
  // Static because the framework enters this function repeatedly, for each length and while it
  // settles the iteration count; the port opens once and closes at program exit.
  static Label label;
  const std::string text = text_of(state);
  long calls = 0;
  for (auto _ : state) {
    // True for calls 0, 256, 512 and so on, so each entry also starts with a cleared buffer. The
    // clearing is kept out of the measured time.
    if (calls++ % 256 == 0) {
      state.PauseTiming();
      VLN_ClearBuffer();  // keep the spool file small
      state.ResumeTiming();
    }
    const int result =
        VLN_DrawTextTrueTypeW(10, 10, kHeight, 0, kFace, 1, 400, 0, 0, 0, "LINE", text.c_str());
    if (result != 0) state.SkipWithError("the call failed");
  }
  state.counters["calls/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A copy of what the slot held, needed because the next FT_Load_Char overwrites the slot.
struct FloorGlyph {
  int advance;
  int left;
  int top;
  int rows;
  int row_bytes;
  std::vector<unsigned char> bits;
};

void BM_Floor(benchmark::State& state) {
  static velnor::platform::posix::FontLibrary library;
  const auto match = library.match(kFace, 400, false);
  if (!match) {
    state.SkipWithError("no font");
    return;
  }
  FT_Face face = match->face->get();
  // A size object of its own leaves the face's other sizes alone. It must be activated before the
  // pixel size is set, since that call changes the active size.
  FT_Size size = nullptr;
  FT_New_Size(face, &size);
  FT_Activate_Size(size);
  FT_Set_Pixel_Sizes(face, 0, -kHeight);
  // Metrics are in 1/64 pixel and round up: 2817 gives (2817 + 63) >> 6 = 45. The descender is
  // negative, hence the sign change.
  const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  const int cell = ascent + static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  const std::string text = text_of(state);
  std::vector<unsigned char> encoded;
  for (auto _ : state) {
    // Rebuilt in each iteration, so rendering stays in the measured time while a repeated
    // character costs one lookup.
    std::map<char, FloorGlyph> glyphs;
    int extent = 0;
    for (char c : text) {
      auto it = glyphs.find(c);
      if (it == glyphs.end()) {
        FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
        const FT_GlyphSlot slot = face->glyph;
        FloorGlyph glyph{static_cast<int>((slot->advance.x + 32) >> 6),
                         slot->bitmap_left,
                         slot->bitmap_top,
                         static_cast<int>(slot->bitmap.rows),
                         static_cast<int>((slot->bitmap.width + 7) / 8),
                         {}};
        // Rows are copied one by one because pitch may exceed row_bytes; the copy has no padding.
        for (int row = 0; row < glyph.rows; ++row) {
          const unsigned char* line = slot->bitmap.buffer + row * slot->bitmap.pitch;
          glyph.bits.insert(glyph.bits.end(), line, line + glyph.row_bytes);
        }
        it = glyphs.emplace(c, std::move(glyph)).first;
      }
      extent += it->second.advance;
    }
    // Rounded up to a multiple of 32: an extent of 850 gives 864, a stride of 108 bytes.
    const int width = (extent + 31) / 32 * 32;
    const int height = (cell + 31) / 32 * 32;
    const int stride = width / 8;
    // Set bits are paper; ink clears them.
    std::vector<unsigned char> bitmap(static_cast<std::size_t>(stride) * height, 0xFF);
    int pen = 0;
    for (char c : text) {
      const FloorGlyph& glyph = glyphs[c];
      for (int row = 0; row < glyph.rows; ++row) {
        const int y = ascent - glyph.top + row;
        if (y < 0 || y >= height) continue;
        unsigned char* line = bitmap.data() + static_cast<std::size_t>(y) * stride;
        for (int byte = 0; byte < glyph.row_bytes; ++byte) {
          const unsigned char ink =
              glyph.bits[static_cast<std::size_t>(row) * glyph.row_bytes + byte];
          const int x = pen + glyph.left + byte * 8;
          // Bytes not wholly inside the bitmap are dropped. As width is a multiple of 8, an
          // unaligned byte that passes always has a following byte in its row.
          if (ink == 0 || x < 0 || x + 8 > width) continue;
          // At x = 13 the ink straddles two bytes: its top three bits go to byte 1, the other five
          // to byte 2.
          line[x >> 3] &= static_cast<unsigned char>(~(ink >> (x & 7)));
          if ((x & 7) != 0)
            line[(x >> 3) + 1] &= static_cast<unsigned char>(~(ink << (8 - (x & 7))));
        }
      }
      pen += glyph.advance;
    }
    encoded.assign(128, 0);  // the header
    // Run-length coding can at worst double a row, when each byte needs a count before it.
    std::vector<unsigned char> encoded_line(2 * static_cast<std::size_t>(stride));
    for (int y = 0; y < height; ++y) {
      const int count = velnor::truetype::PcxEncodeLine(
          encoded_line.data(), bitmap.data() + static_cast<std::size_t>(y) * stride, stride);
      encoded.insert(encoded.end(), encoded_line.begin(), encoded_line.begin() + count);
    }
    benchmark::DoNotOptimize(encoded.data());
  }
  FT_Done_Size(size);
  state.counters["calls/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_WholeCall)->Arg(30)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor)->Arg(30)->Arg(5)->Unit(benchmark::kMicrosecond);

// Prints the two side by side once both have run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  // A filter may have left out either run, so a length lacking one is skipped. The times are in
  // microseconds because both benchmarks are registered with that unit.
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const char* length : {"30", "5"}) {
      const auto whole = times_.find(std::string("BM_WholeCall/") + length);
      const auto floor = times_.find(std::string("BM_Floor/") + length);
      if (whole == times_.end() || floor == times_.end() || floor->second <= 0) continue;
      std::printf("%s characters: whole call %.1f us, floor %.1f us: ratio %.2f\n", length,
                  whole->second, floor->second, whole->second / floor->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
