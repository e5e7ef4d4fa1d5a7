// The sample label through the preview renderer, to bits and to PNG, side by side in the same
// run with zint drawing the label's two symbols alone (the Code 128 and the PDF417 the label
// holds, into zint's own bitmaps): the renderer's cost over the symbols' floor.
#include <benchmark/benchmark.h>
#include <zint.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "preview/png_encode.h"
#include "preview/printer.h"

namespace {

std::string sample_label() {
  std::ifstream in(VELNOR_SAMPLE_LABEL, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// zint's share of the label: both symbols encoded and drawn into bitmaps.
void zint_symbols() {
  static const char kCode128[] = "SHP0042000123";
  static const char kPdf417[] = "SHP0042000123|J. Smith|12 Harbour Road|Porttown|1.2KG";
  zint_symbol* code = ZBarcode_Create();
  code->symbology = BARCODE_CODE128;
  code->height = 60;
  ZBarcode_Encode_and_Buffer(code, reinterpret_cast<const unsigned char*>(kCode128),
                             static_cast<int>(std::strlen(kCode128)), 0);
  benchmark::DoNotOptimize(code->bitmap);
  ZBarcode_Delete(code);
  zint_symbol* pdf = ZBarcode_Create();
  pdf->symbology = BARCODE_PDF417;
  pdf->option_1 = 3;
  ZBarcode_Encode_and_Buffer(pdf, reinterpret_cast<const unsigned char*>(kPdf417),
                             static_cast<int>(std::strlen(kPdf417)), 0);
  benchmark::DoNotOptimize(pdf->bitmap);
  ZBarcode_Delete(pdf);
}

void BM_SampleLabel(benchmark::State& state) {
  const std::string job = sample_label();
  if (job.empty()) {
    state.SkipWithError("no sample label");
    return;
  }
  velnor::preview::Printer printer(203, 0);
  std::vector<std::uint8_t> png;
  using Clock = std::chrono::steady_clock;
  double bits_seconds = 0;
  double png_seconds = 0;
  double zint_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    printer.feed(job.data(), job.size());
    printer.end_job();
    benchmark::DoNotOptimize(printer.labels().front().bits.data());
    const auto t1 = Clock::now();
    const auto& label = printer.labels().front();
    velnor::preview::encode_png(label, &png);
    benchmark::DoNotOptimize(png.data());
    const auto t2 = Clock::now();
    zint_symbols();
    const auto t3 = Clock::now();
    printer.clear_output();
    bits_seconds += std::chrono::duration<double>(t1 - t0).count();
    png_seconds += std::chrono::duration<double>(t2 - t0).count();
    zint_seconds += std::chrono::duration<double>(t3 - t2).count();
  }
  const auto labels = static_cast<double>(state.iterations());
  state.counters["bits_labels/s"] = labels / bits_seconds;
  state.counters["png_labels/s"] = labels / png_seconds;
  state.counters["zint_symbols/s"] = labels / zint_seconds;
  state.counters["bits/zint_time"] = bits_seconds / zint_seconds;
  state.counters["png/zint_time"] = png_seconds / zint_seconds;
  state.counters["png_bytes"] = static_cast<double>(png.size());
}

BENCHMARK(BM_SampleLabel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
