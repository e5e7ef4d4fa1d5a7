// The directory --out names: every label and job the printer makes is also written there, as
// new files only (never over one that exists, never through a link), within bounds of its own
// on the files and bytes it holds, and under ids no file there has.
#ifndef VELNOR_VIRTUAL_PRINTER_OUT_DIRECTORY_H_
#define VELNOR_VIRTUAL_PRINTER_OUT_DIRECTORY_H_

#include <cstddef>
#include <mutex>
#include <string>

#include "bounds.h"

namespace velnor::virtual_printer {

// The rows of bounds.h: max_files and max_bytes of the printer's files the directory holds.
struct OutLimits {
  VELNOR_VP_OUT_BOUNDS(VELNOR_VP_BOUND_FIELD, )
};

class OutDirectory {
 public:
  // An empty path: no directory, nothing is written.
  OutDirectory(std::string path, OutLimits limits);

  bool enabled() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // Makes the directory when missing and counts the printer's files it holds (JOB.prn,
  // JOB-LABEL.png) against the bounds; false with a message when it cannot be had.
  bool open(std::string* error);
  // The highest job id among those files, 0 when none: new jobs are numbered after it.
  unsigned last_id() const { return last_id_; }

  enum class Outcome { kWritten, kFull, kFailed };
  // Writes DIR/name unless the bytes would take the directory past a bound (kFull) or it
  // cannot be written (kFailed); *message says why it was not.
  Outcome write(const std::string& name, const std::string& bytes, std::string* message);
  // Files not written for the bounds since the start.
  unsigned long long refused() const;
  // "10000 files or 1073741824 bytes": the bounds, as the messages name them.
  std::string bounds_text() const;

 private:
  const std::string path_;
  const OutLimits limits_;
  unsigned last_id_ = 0;
  mutable std::mutex mutex_;
  std::size_t files_ = 0;
  std::size_t bytes_ = 0;
  unsigned long long refused_ = 0;
};

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_OUT_DIRECTORY_H_
