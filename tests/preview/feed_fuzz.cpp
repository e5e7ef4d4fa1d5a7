// libFuzzer target over the printer's feed: any bytes, at either resolution, whole or in
// chunks. Besides not crashing, hanging or allocating without bound, the chunked feed must
// give exactly what the whole feed gives.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "preview/png_encode.h"
#include "preview/printer.h"

namespace {

struct Output {
  std::vector<velnor::preview::PrintedLabel> labels;
  std::size_t diagnostics = 0;
  std::size_t actions = 0;
};

Output run(int dpi, const std::uint8_t* data, std::size_t size, std::size_t chunk) {
  velnor::preview::Printer printer(dpi, 0);
  printer.set_output_budget(32u << 20);  // a few large labels, so that a run stays small
  // Work is bounded by counts alone, low enough that no run nears a wall-time bound: the two
  // feeds run at their own speeds, so a bound on time would stop them at different places.
  velnor::preview::JobLimits limits;
  limits.labels = 100;
  limits.form_recalls = 100;
  limits.seconds = 1e9;
  printer.set_job_limits(limits);
  for (std::size_t at = 0; at < size; at += chunk) {
    printer.feed(data + at, chunk < size - at ? chunk : size - at);
  }
  printer.end_job();
  return {printer.labels(), printer.diagnostics().size(), printer.actions().size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the resolution and the chunk size; the rest is the job.
  const int dpi = (data[0] & 0x80) != 0 ? 300 : 203;
  const std::size_t chunk = 1 + (data[0] & 0x3F);
  const Output whole = run(dpi, data + 1, size - 1, size);
  const Output split = run(dpi, data + 1, size - 1, chunk);
  if (whole.diagnostics != split.diagnostics || whole.actions != split.actions ||
      whole.labels.size() != split.labels.size()) {
    std::abort();
  }
  for (std::size_t i = 0; i < whole.labels.size(); ++i) {
    if (whole.labels[i].bits != split.labels[i].bits) std::abort();
  }
  if (!whole.labels.empty() && whole.labels[0].bits.size() < (1u << 20)) {
    std::vector<std::uint8_t> png;
    velnor::preview::encode_png(whole.labels[0], &png);
  }
  return 0;
}
