// PcxEncodeLine on lines like rendered text and on the worst case, side by side with memcpy of
// the same bytes in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "truetype/pcx.h"

namespace {

constexpr int kLineBytes = 512;  // a 4096-pixel line
constexpr int kLines = 64;

// White (0xFF) with short black spans, as text rendered at label sizes looks.
std::vector<unsigned char> text_like_lines() {
  std::vector<unsigned char> pixels(kLineBytes * kLines, 0xFF);
  std::mt19937 generator(7);
  for (int y = 0; y < kLines; ++y) {
    int x = static_cast<int>(generator() % 24);
    while (x < kLineBytes) {
      const int span = 1 + static_cast<int>(generator() % 3);
      for (int i = 0; i < span && x + i < kLineBytes; ++i) {
        pixels[y * kLineBytes + x + i] = static_cast<unsigned char>(generator() & 0x0F);
      }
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

void run(benchmark::State& state, const std::vector<unsigned char>& pixels) {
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
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    encode_seconds += std::chrono::duration<double>(t1 - t0).count();
    copy_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const double bytes = static_cast<double>(state.iterations()) * kLineBytes * kLines;
  state.counters["encode_MB/s"] = bytes / encode_seconds / 1e6;
  state.counters["memcpy_MB/s"] = bytes / copy_seconds / 1e6;
  state.counters["encode/memcpy_time"] = encode_seconds / copy_seconds;
  state.counters["out/in"] = static_cast<double>(encoded_bytes) / bytes;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_PcxEncodeLine_TextLike(benchmark::State& state) { run(state, text_like_lines()); }
void BM_PcxEncodeLine_Worst(benchmark::State& state) { run(state, worst_lines()); }

BENCHMARK(BM_PcxEncodeLine_TextLike);
BENCHMARK(BM_PcxEncodeLine_Worst);

}  // namespace

BENCHMARK_MAIN();
