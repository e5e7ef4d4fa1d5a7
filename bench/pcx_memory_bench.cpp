// Peak memory of PcxGraphicsDownloadBitmap and VLN_PcxGraphicsDownload from a 1 MB to a 256 MB
// image or file, on the real files of this platform: both stream, so the peak stays flat.
// Reported per size: the peak of the library's allocations during the call and the growth of
// the process's peak resident set over what it held before the call.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/files.h"
#include "truetype/pcx.h"
#include "velnor.h"

namespace {

using velnor::platform::Platform;

// malloc that keeps the peak of the bytes live at once.
class PeakMemory : public velnor::platform::Memory {
 public:
  void* allocate(std::size_t size) override {
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::size_t)));
    if (block == nullptr) return nullptr;
    *block = size;
    live_ += size;
    if (live_ > peak_) peak_ = live_;
    return block + 1;
  }
  void release(void* data) override {
    if (data == nullptr) return;
    auto* block = static_cast<std::size_t*>(data) - 1;
    live_ -= *block;
    std::free(block);
  }
  void reset_peak() { peak_ = live_; }
  std::size_t peak_above(std::size_t base) const { return peak_ - base; }
  std::size_t live() const { return live_; }

 private:
  std::size_t live_ = 0;
  std::size_t peak_ = 0;
};

long status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return -1;
}

// Resets the peak resident set to the current one.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The default platform with the counting allocator, an open file printer and a spool file, in
// a temporary directory that is the current one for the run.
class Session {
 public:
  Session()
      : base_(velnor::platform::default_platform()),
        platform_{base_.files, base_.spooler, base_.text, base_.serial,
                  base_.boxes, memory_,       base_.host},
        scope_(platform_) {
    if (::getcwd(previous_, sizeof previous_) == nullptr) std::abort();
    if (::chdir(dir_.path().c_str()) != 0) std::abort();
    const std::string printer = "file:" + dir_.file("printer.out");
    if (OpenPort(printer.c_str()) != 0 || VLN_ClearBuffer() != 0) std::abort();
  }
  ~Session() {
    ClosePort();
    if (::chdir(previous_) != 0) std::abort();
  }
  PeakMemory& memory() { return memory_; }
  std::string file(const char* name) const { return dir_.file(name); }

 private:
  velnor::testing::TempDir dir_;
  Platform& base_;
  PeakMemory memory_;
  Platform platform_;
  velnor::platform::ScopedPlatform scope_;
  char previous_[4096];
};

constexpr std::size_t kMegabyte = 1024 * 1024;

// Runs call once per iteration on a fresh spool file and reports the peaks it reached.
template <typename Call>
void measure(benchmark::State& state, Session& session, std::size_t size, Call call) {
  std::size_t alloc_peak = 0;
  long rss_growth = 0;
  for (auto _ : state) {
    if (VLN_ClearBuffer() != 0) std::abort();
    const std::size_t base = session.memory().live();
    session.memory().reset_peak();
    reset_peak_rss();
    const long rss_before = status_kb("VmRSS:");
    const int result = call();
    rss_growth = status_kb("VmHWM:") - rss_before;
    alloc_peak = session.memory().peak_above(base);
    if (result != 0) state.SkipWithError("download failed");
  }
  state.counters["size_MB"] = static_cast<double>(state.range(0));
  state.counters["alloc_peak_B"] = static_cast<double>(alloc_peak);
  state.counters["rss_peak_growth_KB"] = static_cast<double>(rss_growth);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_PcxGraphicsDownloadBitmap(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) * kMegabyte;
  const int width = 4096;  // 512 bytes a line
  const auto height = static_cast<int>(size / (width / 8));
  std::vector<unsigned char> pixels(size, 0xFF);
  for (std::size_t i = 37; i < size; i += 41) pixels[i] = 0x0F;  // short black spans
  Session session;
  measure(state, session, size, [&] {
    return velnor::truetype::PcxGraphicsDownloadBitmap({width, height, 1}, pixels.data(), "BIG");
  });
}

void BM_VLN_PcxGraphicsDownload(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) * kMegabyte;
  Session session;
  const std::string path = session.file("big.pcx");
  {
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(kMegabyte);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
    for (std::size_t written = 0; written < size; written += block.size()) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  measure(state, session, size, [&] { return VLN_PcxGraphicsDownload("BIG", path.c_str()); });
}

// 1 MB to 256 MB, each once: the figures are peaks, not times.
void sizes(benchmark::internal::Benchmark* benchmark) {
  for (int megabytes : {1, 16, 64, 256}) benchmark->Arg(megabytes);
  benchmark->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PcxGraphicsDownloadBitmap)->Apply(sizes);
BENCHMARK(BM_VLN_PcxGraphicsDownload)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
