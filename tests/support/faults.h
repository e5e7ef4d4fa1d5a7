// Fault injection for the fake platform: every call of the fake passes through step(), so a
// countdown reaches every call site.
#ifndef VELNOR_TESTS_SUPPORT_FAULTS_H_
#define VELNOR_TESTS_SUPPORT_FAULTS_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace velnor::testing {

enum class Call : std::uint8_t {
  // files
  kCurrentDirectory,
  kCreate,
  kWrite,
  kClose,
  kRemove,
  kOpen,
  kLength,
  kRead,
  kFlush,
  kRename,
  kIdentity,
  kFinalPath,
  kCreateUnique,
  kCopyAttributes,
  kPathIdentity,
  kTruncate,
  kRewind,
  // spooler
  kOpenPrinter,
  kClosePrinter,
  kStartDoc,
  kStartPage,
  kWritePrinter,
  kEndPage,
  kEndDoc,
  kAbortDoc,
  // serial line
  kSetCommState,
  // text device
  kCreateFont,
  kStockFont,
  kCreateDc,
  kCreateCompatibleDc,
  kSelectObject,
  kTextExtent,
  kCreateBitmap,
  kSetBitmapBits,
  kBitmapSize,
  kTextOut,
  kGetBitmapBits,
  kDeleteObject,
  kDeleteDc,
  // memory
  kAllocate,
  // host
  kLockDirectory,
  kCount
};

const char* call_name(Call call);

class Faults {
 public:
  // Arms a failure of the nth counted call from now (1 = the next one).
  void fail_nth(long n);
  void fail_next() { fail_nth(1); }
  // Arms a failure of every counted call from the nth on.
  void fail_from(long n);
  // Counts only these calls from now on; the default counts every call.
  void only(std::initializer_list<Call> calls);
  // Disarms and counts every call again.
  void clear();

  // Counted calls since the last arming.
  long counted() const { return counted_; }
  // Whether any call failed by injection since the last arming.
  bool injected() const { return injected_; }
  // The names of every call made, in order (for order checks and failure messages).
  const std::vector<std::string>& log() const { return log_; }
  void clear_log() { log_.clear(); }

  // Records the call; true when it must fail.
  bool step(Call call);

 private:
  bool counts(Call call) const;
  long fail_at_ = 0;
  bool from_on_ = false;
  long counted_ = 0;
  bool injected_ = false;
  std::uint64_t mask_ = ~std::uint64_t{0};
  std::vector<std::string> log_;
};

// The runs of a fault sweep over an operation: run n fails the operation's nth counted call,
// and the sweep ends after the first run that met no failure to inject, which went through
// whole. In each run: prepare, arm(), make the calls, disarm(), then check what they left.
//   for (FaultSweep sweep(fake_.faults()); sweep.next();) { ... }
class FaultSweep {
 public:
  explicit FaultSweep(Faults& faults) : faults_(faults) {}
  ~FaultSweep() { faults_.clear(); }
  FaultSweep(const FaultSweep&) = delete;
  FaultSweep& operator=(const FaultSweep&) = delete;

  // Whether another run is due: the first, and one after each run whose failure was injected.
  bool next() {
    if (n_ > 0 && !injected_) return false;
    ++n_;
    return true;
  }
  // The counted call this run fails, from 1.
  long n() const { return n_; }
  void arm() { faults_.fail_nth(n_); }
  // Disarms, keeping which calls are counted; whether this run's failure was injected.
  bool disarm() {
    injected_ = faults_.injected();
    faults_.fail_nth(0);
    return injected_;
  }

 private:
  Faults& faults_;
  long n_ = 0;
  bool injected_ = false;
};

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_SUPPORT_FAULTS_H_
