// What a function takes from the platform, given back at the end of its scope on every path.
#ifndef VELNOR_PORT_SCOPED_H_
#define VELNOR_PORT_SCOPED_H_

#include <cstddef>

#include "platform/platform.h"

namespace velnor::port {

// A block from the platform's allocator; null when the allocation failed.
class ScopedBlock {
 public:
  explicit ScopedBlock(std::size_t size)
      : data_(static_cast<unsigned char*>(platform::platform().memory.allocate(size))) {}
  ~ScopedBlock() { release(); }
  ScopedBlock(const ScopedBlock&) = delete;
  ScopedBlock& operator=(const ScopedBlock&) = delete;
  unsigned char* data() const { return data_; }
  char* chars() const { return reinterpret_cast<char*>(data_); }
  // Gives the block back before the end of the scope.
  void release() {
    platform::platform().memory.release(data_);
    data_ = nullptr;
  }

 private:
  unsigned char* data_;
};

// An open file of the platform's file services; kInvalidFile when the opening failed.
class ScopedFile {
 public:
  ScopedFile(platform::Files& files, platform::FileHandle file) : files_(files), file_(file) {}
  ~ScopedFile() { close(); }
  ScopedFile(const ScopedFile&) = delete;
  ScopedFile& operator=(const ScopedFile&) = delete;
  platform::FileHandle get() const { return file_; }
  bool is_open() const { return file_ != platform::kInvalidFile; }
  // Closes the file before the end of the scope.
  void close() {
    if (is_open()) files_.close(file_);
    file_ = platform::kInvalidFile;
  }

 private:
  platform::Files& files_;
  platform::FileHandle file_;
};

// Runs an action at the end of the scope.
template <typename Action>
class ScopeExit {
 public:
  explicit ScopeExit(Action action) : action_(action) {}
  ~ScopeExit() { action_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Action action_;
};

}  // namespace velnor::port

#endif  // VELNOR_PORT_SCOPED_H_
