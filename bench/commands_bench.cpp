// The cost of a command against its floor, a bare write(2) of the same bytes to a file in the
// same directory, on the real platform: VLN_DrawText with a 20-character text (39 bytes), and
// VLN_DrawBinGraphics with 1 MiB and 64 MiB images against a write loop of 10240-byte chunks
// to a file created the same way as the spool file.
// Prints the ratios, and for each image size how much the call raised the resident set above
// where it started (the kernel's peak, reset before each call) and the heap it kept (the
// allocator's figure, differenced around the call).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ratio_reporter.h"
#include "support/files.h"
#include "velnor.h"

namespace {

constexpr char kText[] = "ABCDEFGHIJ0123456789";  // 20 characters: a 39-byte command line
constexpr std::size_t kChunk = 10240;

int floor_file = -1;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string name;
  long value = -1;
  while (status >> name) {
    if (name == std::string(field) + ":") {
      status >> value;
      break;
    }
    status.ignore(1 << 12, '\n');
  }
  return value;
}

// Memory measured around one call: the resident set's peak during it above the resident set
// before it (the kernel's peak is reset first), and the heap it kept.
class MemoryAround {
 public:
  void before() {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak falls back to the resident set
    rss_before_ = status_kib("VmRSS");
    heap_before_ = heap_bytes();
  }
  void after() {
    peak_growth_kib_ = std::max(peak_growth_kib_, status_kib("VmHWM") - rss_before_);
    heap_kept_kib_ = std::max(heap_kept_kib_, (heap_bytes() - heap_before_) / 1024);
  }
  void report(benchmark::State& state) const {
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(peak_growth_kib_);
    state.counters["heap_kept_KiB"] = static_cast<double>(heap_kept_kib_);
  }

 private:
  static long heap_bytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
  }
  long rss_before_ = 0;
  long heap_before_ = 0;
  long peak_growth_kib_ = 0;
  long heap_kept_kib_ = 0;
};

std::string floor_path;

// The floor's file starts as the spool file does after VLN_ClearBuffer: the old one unlinked,
// a new one created holding its first line, so that both sides leave the kernel the same work.
void restart_floor_file() {
  if (floor_file >= 0) close(floor_file);
  unlink(floor_path.c_str());
  floor_file = open(floor_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (floor_file < 0 || write(floor_file, "N\r\n", 3) != 3) std::abort();
}

// An image of side x side bytes, every page touched before any measurement.
const std::vector<char>& image(int side) {
  static std::map<int, std::vector<char>> images;
  std::vector<char>& bytes = images[side];
  if (bytes.empty()) {
    bytes.resize(static_cast<std::size_t>(side) * side);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
  }
  return bytes;
}

void BM_DrawText(benchmark::State& state) {
  if (VLN_ClearBuffer() != 0) state.SkipWithError("VLN_ClearBuffer failed");
  for (auto _ : state) {
    if (VLN_DrawText(1, 1, 0, 3, 1, 1, 'N', kText) != 0) state.SkipWithError("DrawText failed");
  }
  state.SetBytesProcessed(state.iterations() * 39);
}

void BM_WriteFloor39(benchmark::State& state) {
  char line[64];
  const int length = std::snprintf(line, sizeof line, "T1,1,0,3,1,1,N,\"%s\"\r\n", kText);
  if (length != 39) state.SkipWithError("the floor's line is not 39 bytes");
  restart_floor_file();
  for (auto _ : state) {
    if (write(floor_file, line, 39) != 39) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * 39);
}

void BM_DrawBinGraphics(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::vector<char>& bytes = image(side);
  MemoryAround memory;
  for (auto _ : state) {
    state.PauseTiming();
    if (VLN_ClearBuffer() != 0) state.SkipWithError("VLN_ClearBuffer failed");
    memory.before();
    state.ResumeTiming();
    if (VLN_DrawBinGraphics(0, 0, side, side, bytes.data()) != 0) {
      state.SkipWithError("DrawBinGraphics failed");
    }
    state.PauseTiming();
    memory.after();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  state.counters["image_KiB"] = static_cast<double>(bytes.size() / 1024);
  memory.report(state);
}

void BM_WriteFloorChunks(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::vector<char>& bytes = image(side);
  char header[64];
  const int header_length = std::snprintf(header, sizeof header, "GW0,0,%d,%d", side, side);
  std::vector<char> staging(kChunk);
  MemoryAround memory;
  for (auto _ : state) {
    state.PauseTiming();
    restart_floor_file();
    memory.before();
    state.ResumeTiming();
    if (write(floor_file, header, header_length) != header_length) state.SkipWithError("write");
    for (std::size_t done = 0; done < bytes.size(); done += kChunk) {
      const std::size_t count = bytes.size() - done < kChunk ? bytes.size() - done : kChunk;
      // Through one chunk-sized buffer, as the library's appends go through its work buffer.
      std::memcpy(staging.data(), bytes.data() + done, count);
      if (write(floor_file, staging.data(), count) != static_cast<ssize_t>(count)) {
        state.SkipWithError("write failed");
      }
    }
    state.PauseTiming();
    memory.after();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  state.counters["image_KiB"] = static_cast<double>(bytes.size() / 1024);
  memory.report(state);
}

// Each library benchmark is followed by its floor so that the two run side by side.
BENCHMARK(BM_DrawText);
BENCHMARK(BM_WriteFloor39);
BENCHMARK(BM_DrawBinGraphics)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFloorChunks)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawBinGraphics)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_WriteFloorChunks)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
  // The spool file, the file printer and the floor's file share one temporary directory.
  velnor::testing::TempDir dir;
  if (chdir(dir.path().c_str()) != 0) return 1;
  floor_path = dir.file("floor.bin");
  restart_floor_file();
  const std::string printer = "file:" + dir.file("printer.out");
  if (floor_file < 0 || OpenPort(printer.c_str()) != 0) return 1;

  benchmark::Initialize(&argc, argv);
  velnor::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("VLN_DrawText (39 bytes) vs write(2):", "BM_DrawText", "BM_WriteFloor39");
  reporter.print_ratio("VLN_DrawBinGraphics 1 MiB vs chunk writes:", "BM_DrawBinGraphics/1024",
                       "BM_WriteFloorChunks/1024");
  reporter.print_ratio(
      "VLN_DrawBinGraphics 64 MiB vs chunk writes:", "BM_DrawBinGraphics/8192/iterations:8",
      "BM_WriteFloorChunks/8192/iterations:8");
  benchmark::Shutdown();
  ClosePort();
  close(floor_file);
  if (chdir("/") != 0) return 1;
  return 0;
}
