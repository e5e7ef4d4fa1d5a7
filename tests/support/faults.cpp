/*
 * Decides, call by call, whether a fake operation must fail, so that tests can drive callers
 * through their error paths. A test may narrow the mask of counted calls, then arms a position;
 * each fake call then goes through step(), which logs it, counts it if the mask allows and
 * compares the count with that position. Arming restarts the count but keeps both the mask and the
 * log.
 */
#include "support/faults.h"

namespace velnor::testing {

// The names are indexed by the enum's value, so they must stay in the order of Call. The assertion
// catches a missing or extra name, not two swapped ones.
const char* call_name(Call call) {
  static const char* const kNames[] = {"current_directory",
                                       "create",
                                       "write",
                                       "close",
                                       "remove",
                                       "open",
                                       "length",
                                       "read",
                                       "flush",
                                       "rename",
                                       "identity",
                                       "final_path",
                                       "create_unique",
                                       "copy_attributes",
                                       "path_identity",
                                       "truncate",
                                       "rewind",
                                       "open_printer",
                                       "close_printer",
                                       "start_doc",
                                       "start_page",
                                       "write_printer",
                                       "end_page",
                                       "end_doc",
                                       "abort_doc",
                                       "set_comm_state",
                                       "create_font",
                                       "stock_system_font",
                                       "create_dc",
                                       "create_compatible_dc",
                                       "select_object",
                                       "text_extent",
                                       "create_bitmap",
                                       "set_bitmap_bits",
                                       "bitmap_size",
                                       "text_out",
                                       "get_bitmap_bits",
                                       "delete_object",
                                       "delete_dc",
                                       "allocate",
                                       "lock_directory"};
  static_assert(sizeof kNames / sizeof kNames[0] == static_cast<int>(Call::kCount),
                "one name per call");
  return kNames[static_cast<int>(call)];
}

void Faults::fail_nth(long n) {
  fail_at_ = n;
  from_on_ = false;
  counted_ = 0;
  injected_ = false;
}

void Faults::fail_from(long n) {
  // fail_nth clears from_on_, so the flag has to be set after it.
  fail_nth(n);
  from_on_ = true;
}

void Faults::only(std::initializer_list<Call> calls) {
  mask_ = 0;
  // One bit per call: kWrite has value 2, so it sets bit 2, or 4. The 64-bit mask limits Call to
  // 64 values, and an empty list counts nothing.
  for (Call call : calls) mask_ |= std::uint64_t{1} << static_cast<int>(call);
}

void Faults::clear() {
  fail_at_ = 0;
  from_on_ = false;
  counted_ = 0;
  injected_ = false;
  mask_ = ~std::uint64_t{0};
}

bool Faults::counts(Call call) const { return (mask_ >> static_cast<int>(call)) & 1u; }

bool Faults::step(Call call) {
  log_.emplace_back(call_name(call));
  if (!counts(call)) return false;
  ++counted_;
  // After fail_nth(2) only the second counted call fails; after fail_from(2) the second and all
  // later ones do. Position 0 means disarmed.
  const bool fail = fail_at_ > 0 && (from_on_ ? counted_ >= fail_at_ : counted_ == fail_at_);
  if (fail) {
    injected_ = true;
    log_.back() += "!";
  }
  return fail;
}

}  // namespace velnor::testing
