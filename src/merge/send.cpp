// A batch to a printer through the driver library: the printer opened by name, the form's
// download written into one spool file after the "N" that starts every label, each row's recall
// by the library's own command, and the whole submitted as one document.
#include <algorithm>

#include "merge/merge.h"
#include "velnor.h"

namespace velnor::merge {
namespace {

// What one Pulse takes at most.
constexpr std::size_t kPiece = 10240;

int write_raw(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::size_t size = std::min(kPiece, bytes.size() - at);
    if (const int code = Pulse(bytes.data() + at, static_cast<int>(size), 0); code != 0) {
      return code;
    }
  }
  return 0;
}

}  // namespace

bool print_batch(const std::string& printer, const Form& form, const Table& table,
                 const Mapping& mapping, std::string* error) {
  const auto failed = [&](const char* what, int code) {
    *error = std::string(what) + " failed: " + std::to_string(code) + " (last error " +
             std::to_string(GetErrState()) + ")";
    ClosePort();
    return false;
  };
  if (const int code = OpenPort(printer.c_str()); code != 0) {
    *error = "cannot open the printer " + printer + ": " + std::to_string(code);
    return false;
  }
  // VLN_ClearBuffer writes the "N" the download starts with.
  if (const int code = VLN_ClearBuffer(); code != 0) return failed("VLN_ClearBuffer", code);
  if (const int code = write_raw(form.download.substr(3)); code != 0) return failed("Pulse", code);
  for (std::size_t row = 0; row < table.rows.size(); ++row) {
    // The row's label as recall() writes it: N, the form recalled, its data lines, one label.
    std::string values = "?\r\n";
    for (const std::string& value : row_values(table, mapping, row)) values += value + "\r\n";
    if (const int code = write_raw("N\r\n"); code != 0) return failed("Pulse", code);
    if (const int code = VLN_ExecForm(form.name.c_str()); code != 0) {
      return failed("VLN_ExecForm", code);
    }
    if (const int code = write_raw(values + "W1,1\r\n"); code != 0) return failed("Pulse", code);
  }
  if (const int code = VLN_WritePrinter(); code != 0) return failed("VLN_WritePrinter", code);
  ClosePort();
  return true;
}

}  // namespace velnor::merge
