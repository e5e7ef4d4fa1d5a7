// A one-bit bitmap written as the temporary PCX file "velnor.pcx" in the spool directory and
// downloaded as a stored graphic. The image is streamed: each line is encoded into one 1024-byte
// buffer and gathered with the others into large writes, so memory stays flat whatever the
// image's size and the file system sees few calls.
#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "port/command_frame.h"
#include "port/paths.h"
#include "port/port_state.h"
#include "port/scoped.h"
#include "port/spool_lock.h"
#include "truetype/pcx.h"
#include "truetype/pcx_line.h"
#include "velnor.h"

namespace velnor::truetype {
namespace {

using platform::FileHandle;
using platform::Files;

constexpr char kTemporaryName[] = "velnor.pcx";
constexpr std::uint32_t kHeaderSize = 128;
constexpr std::size_t kLineBufferSize = 1024;
// Encoded lines are written out when this much has gathered.
constexpr std::size_t kWriteBufferSize = 64 * 1024;

void put16(unsigned char* at, std::uint32_t value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

void fill_header(unsigned char* header, const BitmapDescription& description,
                 std::int32_t bytes_per_line) {
  std::memset(header, 0, kHeaderSize);
  header[0] = 10;  // manufacturer
  header[1] = 5;   // version
  header[2] = 1;   // run-length encoding
  header[3] = static_cast<unsigned char>(description.bits_per_pixel & 0xFF);
  put16(header + 8, static_cast<std::uint32_t>(description.width) - 1);    // window right
  put16(header + 10, static_cast<std::uint32_t>(description.height) - 1);  // window bottom
  header[65] = 1;                                                          // colour planes
  put16(header + 66, static_cast<std::uint32_t>(bytes_per_line));
  put16(header + 68, 1);  // palette interpretation
}

// The temporary file: closed and deleted at the end of the scope on every path.
class TemporaryFile {
 public:
  explicit TemporaryFile(Files& files) : files_(files) {}
  ~TemporaryFile() {
    close();
    if (created_) files_.remove(path_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Made in the spool directory and only under its lock, as the spool file is.
  bool create() {
    char directory[port::kPathSize];
    if (!port::path_in_spool_directory(path_, directory, kTemporaryName)) return false;
    if (!lock_.take(directory)) return false;
    file_ = files_.create(path_);
    created_ = file_ != platform::kInvalidFile;
    return created_;
  }
  bool write(const void* data, std::uint32_t count) {
    std::uint32_t written = 0;
    files_.write(file_, data, count, &written);
    return written == count;
  }
  // True when the file is closed with its content complete.
  bool close() {
    if (file_ == platform::kInvalidFile) return true;
    const bool closed = files_.close(file_);
    file_ = platform::kInvalidFile;
    return closed;
  }
  const char* path() const { return path_; }

 private:
  // First member, so that it is let go only after the file is deleted.
  port::SpoolLockScope lock_;
  Files& files_;
  char path_[port::kPathSize] = {};
  FileHandle file_ = platform::kInvalidFile;
  bool created_ = false;
};

int fail(int code) {
  port::store(code);
  return code;
}

}  // namespace

int PcxGraphicsDownloadBitmap(const BitmapDescription& description, const unsigned char* pixels,
                              const char* name) {
  if (!port::begin_command()) return VLN_E_PCX_NOT_OPEN;
  const std::int32_t bytes_per_line = description.width / 8;
  // A line needs at least one byte to encode; and no pixel is read from a null pointer.
  if (bytes_per_line <= 0 || (pixels == nullptr && description.height > 0)) {
    return fail(VLN_E_PCX_NO_LINE_BYTES);
  }

  port::ScopedBlock header(kHeaderSize);
  if (header.data() == nullptr) return fail(VLN_E_PCX_NO_HEADER_MEMORY);
  fill_header(header.data(), description, bytes_per_line);

  Files& files = platform::platform().files;
  TemporaryFile temporary(files);
  if (!temporary.create()) return fail(VLN_E_PCX_TEMPORARY_FAILED);

  // One block: the line being encoded, then the lines waiting to be written, header first.
  port::ScopedBlock buffer(kLineBufferSize + kWriteBufferSize);
  if (buffer.data() == nullptr) return fail(VLN_E_PCX_NO_LINE_MEMORY);
  unsigned char* const line = buffer.data();
  unsigned char* const pending = buffer.data() + kLineBufferSize;
  std::memcpy(pending, header.data(), kHeaderSize);
  header.release();
  std::size_t waiting = kHeaderSize;
  const auto line_length = static_cast<std::size_t>(bytes_per_line);
  for (std::int32_t y = 0; y < description.height; ++y) {
    const unsigned char* source = pixels + static_cast<std::size_t>(y) * line_length;
    const std::ptrdiff_t encoded = encode_pcx_line(line, kLineBufferSize, source, line_length);
    if (encoded < 0) return fail(VLN_E_PCX_LINE_TOO_LONG);
    const auto count = static_cast<std::size_t>(encoded);
    if (waiting + count > kWriteBufferSize) {
      if (!temporary.write(pending, static_cast<std::uint32_t>(waiting))) {
        return fail(VLN_E_PCX_TEMPORARY_FAILED);
      }
      waiting = 0;
    }
    std::memcpy(pending + waiting, line, count);
    waiting += count;
  }
  if (!temporary.write(pending, static_cast<std::uint32_t>(waiting))) {
    return fail(VLN_E_PCX_TEMPORARY_FAILED);
  }
  // The download reads the file back: it must be complete on disk first.
  if (!temporary.close()) return fail(VLN_E_PCX_TEMPORARY_FAILED);
  buffer.release();

  VLN_PcxGraphicsDel(name);
  const int result = VLN_PcxGraphicsDownload(name, temporary.path());
  port::store(result);
  return result;
}

}  // namespace velnor::truetype
