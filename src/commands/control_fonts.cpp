// Printer control, queries, soft fonts and the identification banner.
#include "commands/checks.h"
#include "port/command_frame.h"
#include "velnor.h"

using velnor::port::CommandText;
namespace commands = velnor::commands;
namespace port = velnor::port;

namespace {

// The maker, a year with the version, the library's internal name and a comma, the notice.
constexpr char kBanner[] =
    "Velnor\r\n"
    "2026 Version " VELNOR_VERSION_STRING
    "\r\n"
    "velnor,\r\n"
    "All rights reserved.\r\n";

}  // namespace

extern "C" {

VLN_API int VLN_CALL VLN_PrintConfigunation(void) {
  return port::run_command(-3231, -3059, [](CommandText& text) { return text.add("U\r\n"); });
}

VLN_API int VLN_CALL VLN_Download(void) {
  return port::run_command(-3207, -3072, [](CommandText& text) { return text.add("?\r\n"); });
}

VLN_API int VLN_CALL VLN_Reset(void) {
  return port::run_command(-3237, -3073, [](CommandText& text) { return text.add("^@\r\n"); });
}

VLN_API int VLN_CALL VLN_FeedBack(void) {
  return port::run_command(-3200, -3074, [](CommandText& text) { return text.add("^ee\r\n"); });
}

VLN_API int VLN_CALL VLN_SoftFontList(void) {
  return port::run_command(-3246, -3014, [](CommandText& text) { return text.add("EI\r\n"); });
}

VLN_API int VLN_CALL VLN_SoftFontDel(char font) {
  return port::run_command(-3245, -3016, [&](CommandText& text) {
    if (!commands::is_capital(font) && font != '*') return text.refuse(-3015);
    return text.format("EK\"%c\"\r\n", font);
  });
}

VLN_API int VLN_CALL VLN_GetInfo(void) {
  return port::run_command(-3227, -3001, [](CommandText& text) { return text.add(kBanner); });
}

}  // extern "C"
