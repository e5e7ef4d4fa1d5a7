// Files and directories for tests and benchmarks: a fresh temporary directory, whole-file reads
// and writes, bytes shown as a C literal, and the port state put back to its start.
#ifndef VELNOR_TESTS_SUPPORT_FILES_H_
#define VELNOR_TESTS_SUPPORT_FILES_H_

#include <string>
#include <string_view>

namespace velnor::testing {

// Bytes as a C literal ("N\r\n"), so that a failing comparison explains itself.
std::string escaped(std::string_view bytes);

// Reads a whole file; empty when it does not exist.
std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
bool file_exists(const std::string& path);

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // name in the directory, joined as the library joins the spool path.
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// Frees what a previous test left in the port state and puts it back to its initial values.
void reset_port_state();

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_SUPPORT_FILES_H_
