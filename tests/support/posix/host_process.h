// This process as a host of the library on the real platform, for tests and benchmarks: a label
// through the spool file, environment variables for a scope, descriptors and heap in use.
#ifndef VELNOR_TESTS_SUPPORT_POSIX_HOST_PROCESS_H_
#define VELNOR_TESTS_SUPPORT_POSIX_HOST_PROCESS_H_

#include <cstddef>
#include <string>

namespace velnor::testing {

// VLN_ClearBuffer, then body appended to the spool file at spool_path after "N\r\n", then
// (when submit) VLN_WritePrinter; the result of the first call that fails (1 for the append),
// else of the last call.
int submit_label(const std::string& spool_path, const std::string& body, bool submit = true);

// Sets (or, for a null value, unsets) an environment variable of this process for the life of
// the scope, then restores what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  bool was_set_;
  std::string previous_;
};

// The count of open descriptors of this process.
std::size_t open_descriptor_count();
// Bytes of heap in use by this process (0 where the allocator does not tell).
std::size_t heap_in_use();

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_SUPPORT_POSIX_HOST_PROCESS_H_
