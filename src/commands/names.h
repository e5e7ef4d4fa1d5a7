// Graphic and form names: the 1-to-16-byte rule and the scratch copy that the name-taking
// commands work on.
#ifndef VELNOR_COMMANDS_NAMES_H_
#define VELNOR_COMMANDS_NAMES_H_

#include <cstddef>

namespace velnor::commands {

constexpr std::size_t kMaxNameLength = 16;

// True for a name of 1 to 16 bytes without a CR, LF or double quote (which would end the name's
// quotes or its command line); false for null, empty or longer names.
bool is_valid_name(const char* name);

// A copy of a name in memory from the platform's allocator, released when the scope ends.
// A null name is copied as the empty name.
class ScratchName {
 public:
  explicit ScratchName(const char* name);
  ~ScratchName();
  ScratchName(const ScratchName&) = delete;
  ScratchName& operator=(const ScratchName&) = delete;

  // False when the allocator gave no memory.
  bool allocated() const { return copy_ != nullptr; }
  const char* c_str() const { return copy_; }

 private:
  char* copy_;
};

}  // namespace velnor::commands

#endif  // VELNOR_COMMANDS_NAMES_H_
