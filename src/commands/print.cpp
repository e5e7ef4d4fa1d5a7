// The print commands: VLN_PrintLabel ends the label and submits it, VLN_PrintLabelAuto only
// appends its line.
#include "commands/label_setup.h"
#include "port/command_frame.h"
#include "port/failure_log.h"
#include "velnor.h"

using velnor::port::CommandText;
namespace port = velnor::port;
namespace commands = velnor::commands;

namespace {

bool in_label_range(unsigned value) {
  return value >= commands::kMinPrintCount && value <= commands::kMaxPrintCount;
}

}  // namespace

extern "C" {

VLN_API int VLN_CALL VLN_PrintLabel(unsigned number, unsigned copies) {
  if (!port::begin_command()) return port::report(VLN_E_PRINT_LABEL_NOT_OPEN);
  CommandText text(port::state().work);
  // A refused or failed print line is stored, but the label is submitted all the same; the
  // result is the submission's.
  port::finish_command(in_label_range(number) && in_label_range(copies)
                           ? commands::print_label_text(text, number, copies)
                           : text.refuse(VLN_E_PRINT_LABEL_REFUSED),
                       VLN_E_PRINT_LABEL_APPEND_FAILED);
  return VLN_WritePrinter();
}

VLN_API int VLN_CALL VLN_PrintLabelAuto(unsigned number, unsigned copies) {
  return port::run_command(VLN_E_PRINT_LABEL_AUTO_NOT_OPEN, VLN_E_PRINT_LABEL_AUTO_APPEND_FAILED,
                           [&](CommandText& text) {
                             if (!in_label_range(number))
                               return text.refuse(VLN_E_PRINT_LABEL_AUTO_REFUSED);
                             const unsigned written = in_label_range(copies) ? copies : 1;
                             return text.format("WA%d,%d\r\n", static_cast<int>(number),
                                                static_cast<int>(written));
                           });
}

}  // extern "C"
