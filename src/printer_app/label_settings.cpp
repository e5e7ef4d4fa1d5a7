#include "printer_app/label_settings.h"

#include <algorithm>
#include <cstdint>

namespace velnor::printer_app {

namespace {

// a / b to the nearest whole number, halves away from zero (b > 0).
int rounded(std::int64_t a, std::int64_t b) {
  return static_cast<int>(a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b));
}

}  // namespace

int darkness_level(int configured_percent, int print_darkness) {
  const int percent = std::clamp(configured_percent, 0, 100);
  const int relative = std::clamp(print_darkness, -100, 100);
  // The configured level in hundredths of a step, then the way to the end the job leans to.
  const int base = percent * (kMaxDarkness - kMinDarkness) + kMinDarkness * 100;
  const int end = (relative < 0 ? kMinDarkness : kMaxDarkness) * 100;
  const int level = base + rounded(static_cast<std::int64_t>(end - base) * std::abs(relative), 100);
  return std::clamp(rounded(level, 100), kMinDarkness, kMaxDarkness);
}

int speed_level(int print_speed) {
  if (print_speed <= 0) return kDefaultSpeed;
  return std::clamp(rounded(print_speed, kSpeedUnit), kMinSpeed, kMaxSpeed);
}

int dots_rounded(int hundredths_mm, int dpi) {
  return rounded(static_cast<std::int64_t>(hundredths_mm) * dpi, 2540);
}

}  // namespace velnor::printer_app
