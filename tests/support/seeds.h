// The seeds of the randomised tests. Each test keeps its fixed list beside it: the first seed it
// ever ran and every seed that ever found a fault, so that the gate checks the same inputs on
// every run. VELNOR_TEST_SEED=N runs seed N alone instead: to replay a failure, or to try a
// fresh seed (scripts/explore.sh), which goes into the list once it finds something.
#ifndef VELNOR_TESTS_SUPPORT_SEEDS_H_
#define VELNOR_TESTS_SUPPORT_SEEDS_H_

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace velnor::testing {

// fixed, or the one seed VELNOR_TEST_SEED names; throws std::invalid_argument when it names
// no 32-bit number.
std::vector<std::uint32_t> test_seeds(std::initializer_list<std::uint32_t> fixed);

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_SUPPORT_SEEDS_H_
