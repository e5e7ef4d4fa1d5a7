// The printer's settings from IPP's: darkness and speed over the printer's whole range, the
// gap, and the offsets in dots.
#ifndef VELNOR_PRINTER_APP_LABEL_SETTINGS_H_
#define VELNOR_PRINTER_APP_LABEL_SETTINGS_H_

namespace velnor::printer_app {

// The printer's darkness settings, and the "printer-darkness-configured" (0..100) that stands
// for its default, level 8: 53 %, as PAPPL's web page lists the levels (100 * level / 15), so
// that saving the page keeps it.
inline constexpr int kMinDarkness = 0;
inline constexpr int kMaxDarkness = 15;
inline constexpr int kDefaultDarknessPercent = 53;
// The printer's speed settings, in inches a second; IPP counts hundredths of a millimetre a
// second.
inline constexpr int kMinSpeed = 1;
inline constexpr int kMaxSpeed = 6;
inline constexpr int kDefaultSpeed = 3;
inline constexpr int kSpeedUnit = 2540;

// The darkness setting for a job: "printer-darkness-configured" (0..100) gives the level of
// print-darkness 0; print-darkness -100..100 runs linearly from it down to kMinDarkness and up
// to kMaxDarkness.
int darkness_level(int configured_percent, int print_darkness);

// The speed setting for "print-speed" (0: kDefaultSpeed), to the nearest inch a second within
// the printer's range.
int speed_level(int print_speed);

// Hundredths of a millimetre as dots at dpi, to the nearest dot.
int dots_rounded(int hundredths_mm, int dpi);

}  // namespace velnor::printer_app

#endif  // VELNOR_PRINTER_APP_LABEL_SETTINGS_H_
