// A job to a printer through the driver library: the printer opened by name, the job written
// into one spool file after the "N" that starts every label, and submitted as one document.
#include <algorithm>

#include "merge/merge.h"
#include "velnor.h"

namespace velnor::merge {

bool send_job(const std::string& printer, const std::string& job, std::string* error) {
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
  if (const int code = VLN_ClearBuffer(); code != 0) return failed("VLN_ClearBuffer", code);
  // VLN_ClearBuffer wrote the job's first line.
  const std::size_t from = job.compare(0, 3, "N\r\n") == 0 ? 3 : 0;
  constexpr std::size_t kPiece = 10240;  // what one Pulse takes
  for (std::size_t at = from; at < job.size(); at += kPiece) {
    const std::size_t size = std::min(kPiece, job.size() - at);
    if (const int code = Pulse(job.data() + at, static_cast<int>(size), 0); code != 0) {
      return failed("Pulse", code);
    }
  }
  if (const int code = VLN_WritePrinter(); code != 0) return failed("VLN_WritePrinter", code);
  ClosePort();
  return true;
}

}  // namespace velnor::merge
