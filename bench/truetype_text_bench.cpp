// TrueType text as a graphic: the whole call (measure and render on the Linux text device,
// encode, write the image file, download into the spool file) against FreeType rendering the
// same glyphs alone, one bit per pixel, from a face already open at the same size.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/posix/font_library.h"
#include "velnor.h"

namespace {

constexpr char kLine[] = "Lot 2417-B  Best before 12/2026";  // 30 characters and a space
constexpr int kLength = 30;
constexpr int kHeight = -48;
constexpr const char* kFace = "DejaVu Sans";

// The port, on a file printer in a directory of its own, for the whole run.
class Label {
 public:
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

void BM_WholeCall(benchmark::State& state) {
  static Label label;
  long calls = 0;
  for (auto _ : state) {
    if (calls++ % 256 == 0) {
      state.PauseTiming();
      VLN_ClearBuffer();  // keep the spool file small
      state.ResumeTiming();
    }
    const int result = VLN_DrawTextTrueTypeW(10, 10, kHeight, 0, kFace, 1, 400, 0, 0, 0, "LINE",
                                             std::string(kLine, kLength).c_str());
    if (result != 0) state.SkipWithError("the call failed");
  }
  state.counters["labels/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FreeTypeAlone(benchmark::State& state) {
  static velnor::platform::posix::FontLibrary library;
  const auto match = library.match(kFace, 400, false);
  if (!match) {
    state.SkipWithError("no font");
    return;
  }
  FT_Face face = match->face->get();
  FT_Set_Pixel_Sizes(face, 0, -kHeight);
  for (auto _ : state) {
    for (int i = 0; i < kLength; ++i) {
      FT_Load_Char(face, static_cast<unsigned char>(kLine[i]),
                   FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_WholeCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeAlone)->Unit(benchmark::kMicrosecond);

// Prints the two side by side once both have run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto whole = times_.find("BM_WholeCall");
    const auto alone = times_.find("BM_FreeTypeAlone");
    if (whole == times_.end() || alone == times_.end() || alone->second <= 0) return;
    std::printf(
        "whole call %.1f us, FreeType alone %.1f us: ratio %.2f (goal at most 2), "
        "%.0f labels/s\n",
        whole->second, alone->second, whole->second / alone->second, 1e6 / whole->second);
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
