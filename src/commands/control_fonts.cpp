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

// run_command takes two codes of this command's own, one for a port that is not open and one for a
// failed append, plus the lambda that fills the text. The line is fixed, so the lambda captures
// nothing and has no refusal path.
VLN_API int VLN_CALL VLN_PrintConfigunation(void) {
  return port::run_command(VLN_E_PRINT_CONFIGURATION_NOT_OPEN,
                           VLN_E_PRINT_CONFIGURATION_APPEND_FAILED,
                           [](CommandText& text) { return text.add("U\r\n"); });
}

VLN_API int VLN_CALL VLN_Download(void) {
  return port::run_command(VLN_E_DOWNLOAD_NOT_OPEN, VLN_E_DOWNLOAD_APPEND_FAILED,
                           [](CommandText& text) { return text.add("?\r\n"); });
}

VLN_API int VLN_CALL VLN_Reset(void) {
  return port::run_command(VLN_E_RESET_NOT_OPEN, VLN_E_RESET_APPEND_FAILED,
                           [](CommandText& text) { return text.add("^@\r\n"); });
}

VLN_API int VLN_CALL VLN_FeedBack(void) {
  return port::run_command(VLN_E_FEED_BACK_NOT_OPEN, VLN_E_FEED_BACK_APPEND_FAILED,
                           [](CommandText& text) { return text.add("^ee\r\n"); });
}

VLN_API int VLN_CALL VLN_SoftFontList(void) {
  return port::run_command(VLN_E_SOFT_FONT_LIST_NOT_OPEN, VLN_E_SOFT_FONT_LIST_APPEND_FAILED,
                           [](CommandText& text) { return text.add("EI\r\n"); });
}

// Accepts a capital letter or '*': 'A' gives EK"A" with CR LF. A lower-case 'a' is refused here,
// although font_value accepts it.
VLN_API int VLN_CALL VLN_SoftFontDel(char font) {
  return port::run_command(VLN_E_SOFT_FONT_DEL_NOT_OPEN, VLN_E_SOFT_FONT_DEL_APPEND_FAILED,
                           [&](CommandText& text) {
                             // The byte goes between the quotes unescaped, so this test also keeps
                             // out a quote, a line end or a zero byte, each of which would break
                             // the line.
                             if (!commands::is_capital(font) && font != '*')
                               return text.refuse(VLN_E_SOFT_FONT_REFUSED);
                             return text.format("EK\"%c\"\r\n", font);
                           });
}

// The banner is put into the text like a command line, with its line ends already in the constant.
// The caller gets a result code back, not the banner.
VLN_API int VLN_CALL VLN_GetInfo(void) {
  return port::run_command(VLN_E_GET_INFO_NOT_OPEN, VLN_E_GET_INFO_APPEND_FAILED,
                           [](CommandText& text) { return text.add(kBanner); });
}

}  // extern "C"
