// A fault sweep over the renderer's allocations: the sample label's job, with allocation 1,
// then 2, ... failing, until a run completes with nothing failed. After each run the C API has
// answered 0 or VLNP_E_MEMORY, and the printer renders the sample label as a fresh one does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "golden_jobs.h"
#include "velnor_preview.h"

namespace {

// Allocations on this thread until the one that fails; -1: none fails.
thread_local long allocations_left = -1;

}  // namespace

void* operator new(std::size_t size) {
  if (allocations_left == 0) {
    allocations_left = -1;
    throw std::bad_alloc();
  }
  if (allocations_left > 0) --allocations_left;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// Every block comes from the malloc above; GCC cannot see that through the replacement.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace velnor::testing {
namespace {

struct Sample {
  std::vector<unsigned char> bits;
  std::vector<std::string> diagnostics;
};

// The sample label after the stored state was emptied and the printer reset, by commands.
Sample render_sample(VlnpPrinter* printer) {
  std::string job = "GK\"*\"\r\nFK\"*\"\r\n^@\r\n";
  for (const GoldenJob& golden : golden_jobs()) {
    if (golden.name == "sample_label") job += golden.job;
  }
  Sample sample;
  EXPECT_EQ(vlnp_clear_output(printer), 0);
  EXPECT_EQ(vlnp_feed(printer, job.data(), job.size()), 0);
  EXPECT_EQ(vlnp_end_job(printer), 0);
  VlnpLabel label;
  if (vlnp_label_count(printer) != 1 || vlnp_label(printer, 0, &label) != 0) return sample;
  sample.bits.assign(label.bits,
                     label.bits + static_cast<std::size_t>(label.stride) * label.height);
  for (std::size_t i = 0; i < vlnp_diagnostic_count(printer); ++i) {
    VlnpDiagnostic diagnostic;
    EXPECT_EQ(vlnp_diagnostic(printer, i, &diagnostic), 0);
    sample.diagnostics.push_back(std::to_string(diagnostic.line) + ": " + diagnostic.message);
  }
  return sample;
}

TEST(PreviewAllocationFaultTest, AFailedAllocationLeavesAPrinterReadyForTheNextJob) {
  // The golden jobs one after another: stored graphics and forms, counters, every drawing.
  std::string job;
  for (const GoldenJob& golden : golden_jobs()) {
    if (golden.dpi == 203) job += golden.job;
  }
  VlnpPrinter* reference = vlnp_create(203, 0);
  ASSERT_NE(reference, nullptr);
  const Sample fresh = render_sample(reference);
  vlnp_destroy(reference);
  ASSERT_FALSE(fresh.bits.empty());

  long failed = 0;
  for (long fail_at = 0;; ++fail_at) {
    SCOPED_TRACE("allocation " + std::to_string(fail_at) + " fails");
    VlnpPrinter* printer = vlnp_create(203, 0);
    ASSERT_NE(printer, nullptr);
    allocations_left = fail_at;
    const int fed = vlnp_feed(printer, job.data(), job.size());
    const int ended = vlnp_end_job(printer);
    const bool none_failed = allocations_left > 0;
    allocations_left = -1;
    EXPECT_TRUE(fed == 0 || fed == VLNP_E_MEMORY) << fed;
    EXPECT_TRUE(ended == 0 || ended == VLNP_E_MEMORY) << ended;
    if (fed != 0 || ended != 0) ++failed;
    const Sample after = render_sample(printer);
    EXPECT_EQ(after.bits, fresh.bits);
    EXPECT_EQ(after.diagnostics, fresh.diagnostics);
    vlnp_destroy(printer);
    if (none_failed || ::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(failed, 100);
}

}  // namespace
}  // namespace velnor::testing
