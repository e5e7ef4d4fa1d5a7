// libFuzzer target over the C API, built with UndefinedBehaviorSanitizer fatal: any job, then
// the sample label, which must render exactly as on a fresh printer. A job may stop at a bound
// or fail for memory, but never leave the printer half-applied for the next one.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "velnor_preview.h"

namespace {

// The stored state emptied by commands, the settings reset, then the sample label.
std::string sample_job() {
  std::ifstream in(VELNOR_SAMPLE_LABEL, std::ios::binary);
  const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (sample.empty()) std::abort();
  return "GK\"*\"\r\nFK\"*\"\r\n^@\r\n" + sample;
}

// Bounds that keep one run short.
VlnpPrinter* small_printer() {
  VlnpPrinter* printer = vlnp_create(203, 0);
  VlnpJobLimits limits;
  if (printer == nullptr || vlnp_default_job_limits(&limits) != 0) std::abort();
  limits.labels = 32;
  limits.dots = 1ULL << 26;
  limits.letters = 1ULL << 20;
  limits.form_recalls = 1000;
  limits.diagnostics = 1000;
  limits.actions = 10000;
  limits.seconds = 10;
  if (vlnp_set_job_limits(printer, &limits) != 0 ||
      vlnp_set_output_budget(printer, 32u << 20) != 0) {
    std::abort();
  }
  return printer;
}

struct Rendered {
  std::vector<unsigned char> bits;
  std::vector<std::string> diagnostics;
};

Rendered render_sample(VlnpPrinter* printer) {
  static const std::string job = sample_job();
  if (vlnp_clear_output(printer) != 0 || vlnp_feed(printer, job.data(), job.size()) != 0 ||
      vlnp_end_job(printer) != 0 || vlnp_label_count(printer) != 1) {
    std::abort();
  }
  VlnpLabel label;
  if (vlnp_label(printer, 0, &label) != 0) std::abort();
  Rendered rendered;
  rendered.bits.assign(label.bits,
                       label.bits + static_cast<std::size_t>(label.stride) * label.height);
  for (std::size_t i = 0; i < vlnp_diagnostic_count(printer); ++i) {
    VlnpDiagnostic diagnostic;
    if (vlnp_diagnostic(printer, i, &diagnostic) != 0) std::abort();
    rendered.diagnostics.push_back(std::to_string(diagnostic.line) + ": " + diagnostic.message);
  }
  return rendered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Rendered fresh = [] {
    VlnpPrinter* printer = small_printer();
    Rendered rendered = render_sample(printer);
    vlnp_destroy(printer);
    return rendered;
  }();
  VlnpPrinter* printer = small_printer();
  const int fed = vlnp_feed(printer, data, size);
  const int ended = vlnp_end_job(printer);
  if ((fed != 0 && fed != VLNP_E_MEMORY) || (ended != 0 && ended != VLNP_E_MEMORY)) std::abort();
  const Rendered after = render_sample(printer);
  if (after.bits != fresh.bits || after.diagnostics != fresh.diagnostics) std::abort();
  vlnp_destroy(printer);
  return 0;
}
