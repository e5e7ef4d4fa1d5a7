#include "support/seeds.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace velnor::testing {

std::vector<std::uint32_t> test_seeds(std::initializer_list<std::uint32_t> fixed) {
  const char* chosen = std::getenv("VELNOR_TEST_SEED");
  if (chosen == nullptr || *chosen == '\0') return fixed;
  char* end = nullptr;
  errno = 0;
  const unsigned long long seed = std::strtoull(chosen, &end, 10);
  if (*end != '\0' || errno != 0 || *chosen == '-' || seed > UINT32_MAX) {
    throw std::invalid_argument(std::string("VELNOR_TEST_SEED is no 32-bit number: ") + chosen);
  }
  return {static_cast<std::uint32_t>(seed)};
}

}  // namespace velnor::testing
