// A wrapper of the files of a platform that announces a file length of the test's choice.
#ifndef VELNOR_TESTS_SUPPORT_ANNOUNCED_LENGTH_FILES_H_
#define VELNOR_TESTS_SUPPORT_ANNOUNCED_LENGTH_FILES_H_

#include <cstdint>

#include "platform/platform.h"

namespace velnor::testing {

// Files that forward every call, except that length() reports a length of the test's choice:
// more than the file holds, as when a file shrinks after its length was taken, or less, as when
// it grows.
class AnnouncedLengthFiles : public platform::Files {
 public:
  AnnouncedLengthFiles(platform::Files& files, std::int64_t announced)
      : files_(files), announced_(announced) {}
  std::uint32_t current_directory(char* buffer, std::uint32_t size) override {
    return files_.current_directory(buffer, size);
  }
  platform::FileHandle create(const char* path) override { return files_.create(path); }
  bool write(platform::FileHandle file, const void* data, std::uint32_t count,
             std::uint32_t* written) override {
    return files_.write(file, data, count, written);
  }
  bool close(platform::FileHandle file) override { return files_.close(file); }
  bool remove(const char* path) override { return files_.remove(path); }
  platform::FileHandle open(const char* path, platform::OpenMode mode) override {
    return files_.open(path, mode);
  }
  std::int64_t length(platform::FileHandle) override { return announced_; }
  std::int64_t read(platform::FileHandle file, void* buffer, std::uint32_t count) override {
    return files_.read(file, buffer, count);
  }
  bool flush(platform::FileHandle file) override { return files_.flush(file); }
  platform::RenameResult rename(const char* from, const char* to) override {
    return files_.rename(from, to);
  }
  bool identity(platform::FileHandle file, platform::FileIdentity* identity) override {
    return files_.identity(file, identity);
  }
  std::uint32_t final_path(const char* path, char* buffer, std::uint32_t size) override {
    return files_.final_path(path, buffer, size);
  }
  platform::FileHandle create_unique(char* path, std::uint32_t size) override {
    return files_.create_unique(path, size);
  }
  bool copy_attributes(platform::FileHandle source, platform::FileHandle target) override {
    return files_.copy_attributes(source, target);
  }

 private:
  platform::Files& files_;
  std::int64_t announced_;
};

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_SUPPORT_ANNOUNCED_LENGTH_FILES_H_
