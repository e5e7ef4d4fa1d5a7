// The file printer: a document is appended to a file, byte for byte, and nothing else is.
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/destination.h"
#include "platform/posix/posix_files.h"

namespace velnor::platform::posix {
namespace {

class FilePrinter : public Destination {
 public:
  explicit FilePrinter(int fd) : fd_(fd) {}
  ~FilePrinter() override { ::close(fd_); }

  bool start_doc(const DocInfo& /*doc*/) override {
    if (in_doc_) return false;
    in_doc_ = true;
    return true;
  }
  bool write(const void* data, std::uint32_t count, std::uint32_t* written) override {
    *written = 0;
    if (!in_doc_) return false;
    *written = static_cast<std::uint32_t>(write_all(fd_, data, count));
    return *written == count;
  }
  bool end_doc() override {
    if (!in_doc_) return false;
    in_doc_ = false;
    return true;
  }
  bool abort_doc() override {
    const bool was = in_doc_;
    in_doc_ = false;
    return was;
  }

 private:
  int fd_;
  bool in_doc_ = false;
};

}  // namespace

std::unique_ptr<Destination> open_file_printer(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  return std::make_unique<FilePrinter>(fd);
}

}  // namespace velnor::platform::posix
