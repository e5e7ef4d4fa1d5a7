// PcxEncodeLine on lines like rendered text and on the worst case, side by side with memcpy of
// the same bytes in the same run; and PcxGraphicsDownloadBitmap on a label-like image (encoded
// into its temporary file, downloaded into the spool file) against encoding it into memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"
#include "truetype/pcx.h"
#include "velnor.h"

namespace {

constexpr int kLineBytes = 512;  // a 4096-pixel line
constexpr int kLines = 64;

// White (0xFF) with short black spans, as text rendered at label sizes looks.
std::vector<unsigned char> text_like_lines() {
  // A fixed seed gives the same pixels on every run, so the figures of two runs can be compared.
  std::vector<unsigned char> pixels(kLineBytes * kLines, 0xFF);
  std::mt19937 generator(7);
  for (int y = 0; y < kLines; ++y) {
    int x = static_cast<int>(generator() % 24);
    while (x < kLineBytes) {
      const int span = 1 + static_cast<int>(generator() % 3);
      for (int i = 0; i < span && x + i < kLineBytes; ++i) {
        pixels[y * kLineBytes + x + i] = static_cast<unsigned char>(generator() & 0x0F);
      }
      // The next span starts 16 to 63 white bytes after this one ends: a 2-byte span at x = 10
      // puts the next between 28 and 75. A span reaching the end of the line is cut there by the
      // inner loop, so it never spills into the following line.
      x += span + 16 + static_cast<int>(generator() % 48);
    }
  }
  return pixels;
}

// No two equal neighbours, every byte 0x40 or more: each byte becomes a pair.
std::vector<unsigned char> worst_lines() {
  std::vector<unsigned char> pixels(kLineBytes * kLines);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<unsigned char>(0x40 + (i % 2));
  }
  return pixels;
}

// Times encoding and copying within the same iteration, so both meet the same machine conditions.
// The benchmark's own time covers the two together; only the counters separate them.
void run(benchmark::State& state, const std::vector<unsigned char>& pixels) {
  // Twice the line, because in the worst case each input byte turns into a pair.
  std::vector<unsigned char> encoded(2 * kLineBytes);
  std::vector<unsigned char> copied(kLineBytes);
  using Clock = std::chrono::steady_clock;
  double encode_seconds = 0;
  double copy_seconds = 0;
  std::size_t encoded_bytes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int y = 0; y < kLines; ++y) {
      encoded_bytes += static_cast<std::size_t>(
          velnor::truetype::PcxEncodeLine(encoded.data(), &pixels[y * kLineBytes], kLineBytes));
      benchmark::DoNotOptimize(encoded.data());
    }
    const auto t1 = Clock::now();
    for (int y = 0; y < kLines; ++y) {
      std::memcpy(copied.data(), &pixels[y * kLineBytes], kLineBytes);
      benchmark::DoNotOptimize(copied.data());
      // Makes the compiler treat the copy as read by someone; otherwise it could drop a memcpy
      // whose result is never used.
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    encode_seconds += std::chrono::duration<double>(t1 - t0).count();
    copy_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  // One iteration handles 512 * 64 = 32768 bytes, once through each half. The counters' MB is 1e6
  // bytes, not a MiB.
  const double bytes = static_cast<double>(state.iterations()) * kLineBytes * kLines;
  state.counters["encode_MB/s"] = bytes / encode_seconds / 1e6;
  state.counters["memcpy_MB/s"] = bytes / copy_seconds / 1e6;
  state.counters["encode/memcpy_time"] = encode_seconds / copy_seconds;
  state.counters["out/in"] = static_cast<double>(encoded_bytes) / bytes;
  // This rate is taken over encoding plus copying, so it comes out lower than encode_MB/s.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The pixels are built as an argument, before the loop in run starts, so generating them is not
// timed.
void BM_PcxEncodeLine_TextLike(benchmark::State& state) { run(state, text_like_lines()); }
void BM_PcxEncodeLine_Worst(benchmark::State& state) { run(state, worst_lines()); }

BENCHMARK(BM_PcxEncodeLine_TextLike);
BENCHMARK(BM_PcxEncodeLine_Worst);

// A label-sized image of text-like lines: 4096 pixels wide, 2048 lines (1 MiB).
constexpr int kImageLines = 2048;

// Works inside a temporary directory, declared first so that it is removed last, after the port is
// closed and the old directory is current again.
void BM_DownloadBitmapAgainstMemory(benchmark::State& state) {
  velnor::testing::TempDir dir;
  // With a null buffer getcwd allocates the string itself, so each way out has to free it.
  char* previous = getcwd(nullptr, 0);
  if (chdir(dir.path().c_str()) != 0 ||
      OpenPort(("file:" + dir.file("printer.out")).c_str()) != 0) {
    state.SkipWithError("cannot open the port");
    std::free(previous);
    return;
  }
  std::vector<unsigned char> pixels;
  const std::vector<unsigned char> lines = text_like_lines();
  // 32 copies of the 64 lines make up the 2048 lines, 1 MiB in all.
  while (pixels.size() < static_cast<std::size_t>(kLineBytes) * kImageLines) {
    pixels.insert(pixels.end(), lines.begin(), lines.end());
  }
  using Clock = std::chrono::steady_clock;
  double call_seconds = 0;
  double memory_seconds = 0;
  std::vector<unsigned char> encoded;
  std::vector<unsigned char> line(2 * kLineBytes);
  for (auto _ : state) {
    // Each download starts from a cleared spool. This happens before t0, so call_ms leaves it out,
    // though the benchmark's own time includes it.
    if (VLN_ClearBuffer() != 0) state.SkipWithError("VLN_ClearBuffer failed");
    const auto t0 = Clock::now();
    if (velnor::truetype::PcxGraphicsDownloadBitmap({kLineBytes * 8, kImageLines, 1}, pixels.data(),
                                                    "IMG") != 0) {
      state.SkipWithError("the download failed");
    }
    const auto t1 = Clock::now();
    // assign keeps the capacity, so after the first iteration the memory side no longer pays for
    // growing the vector.
    encoded.assign(128, 0);  // the header
    for (int y = 0; y < kImageLines; ++y) {
      const int count = velnor::truetype::PcxEncodeLine(
          line.data(), &pixels[static_cast<std::size_t>(y) * kLineBytes], kLineBytes);
      encoded.insert(encoded.end(), line.begin(), line.begin() + count);
    }
    benchmark::DoNotOptimize(encoded.data());
    const auto t2 = Clock::now();
    call_seconds += std::chrono::duration<double>(t1 - t0).count();
    memory_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  ClosePort();
  if (chdir(previous) != 0) state.SkipWithError("cannot go back");
  std::free(previous);
  state.counters["call_ms"] = 1e3 * call_seconds / static_cast<double>(state.iterations());
  state.counters["memory_ms"] = 1e3 * memory_seconds / static_cast<double>(state.iterations());
  // Above 1, this is how many times longer the download through the files takes than encoding into
  // memory.
  state.counters["call/memory"] = call_seconds / memory_seconds;
}
BENCHMARK(BM_DownloadBitmapAgainstMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
