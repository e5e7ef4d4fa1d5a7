// Stored PCX graphics: place (GG), list (GI), delete (GK), download (GM) and the three in one
// call for a file given by path.
#include <cstdint>
#include <cstring>

#include "commands/names.h"
#include "platform/platform.h"
#include "port/command_frame.h"
#include "port/failure_log.h"
#include "port/file_reads.h"
#include "port/port_state.h"
#include "velnor.h"

namespace velnor::commands {
namespace {

using platform::FileHandle;
using platform::Files;

// The announced length is written as a signed 32-bit decimal.
constexpr std::int64_t kMaxDownloadLength = INT32_MAX;
// The graphic name that VLN_PrintPCX derives from a path: at most its last 15 bytes.
constexpr std::size_t kPathNameLength = 15;

// The header line and the file's bytes, chunk by chunk through the work buffer. Returns 0 or
// the code to store.
int send_graphic(Files& files, FileHandle file, const char* name) {
  port::PortState& port = port::state();
  const std::int64_t length = files.length(file);
  if (length < 0 || length > kMaxDownloadLength) return VLN_E_PCX_FILE_LENGTH_FAILED;
  if (!is_valid_name(name)) return VLN_E_PCX_DOWNLOAD_NAME_REFUSED;

  port::CommandText text(port.work);
  text.format("GM\"%s\"%d\r\n", name, static_cast<int>(length));
  port.pending = static_cast<std::uint32_t>(text.length());
  if (port::append() < 0) return VLN_E_PCX_DOWNLOAD_APPEND_FAILED;

  // Each chunk appends the count requested, so that the spool file receives exactly the
  // announced length even when the file shrinks while it is read; what the file no longer
  // delivers is sent as zero bytes.
  std::int64_t remaining = length;
  port.pending = 0;
  while (remaining > 0) {
    const auto request =
        static_cast<std::uint32_t>(remaining < port::kBufferSize ? remaining : port::kBufferSize);
    const std::int64_t got = port::read_up_to(files, file, port.work, request);
    if (got < 0) return VLN_E_PCX_FILE_READ_FAILED;
    if (got < request) std::memset(port.work + got, 0, request - static_cast<std::uint32_t>(got));
    port.pending = request;
    if (port::append() < 0) return VLN_E_PCX_DOWNLOAD_APPEND_FAILED;
    remaining -= request;
  }
  return 0;
}

}  // namespace
}  // namespace velnor::commands

using namespace velnor::commands;
using velnor::port::CommandText;

extern "C" {

VLN_API int VLN_CALL VLN_DrawPcxGraphics(int x, int y, const char* name) {
  if (!velnor::port::begin_command()) return velnor::port::report(VLN_E_PCX_DRAW_NOT_OPEN);
  ScratchName copy(name);
  if (!copy.allocated()) {
    velnor::port::store(VLN_E_PCX_DRAW_NO_MEMORY);
    return VLN_E_PCX_DRAW_NO_MEMORY;
  }
  CommandText text(velnor::port::state().work);
  const velnor::port::Outcome outcome = is_valid_name(copy.c_str())
                                            ? text.format("GG%d,%d,\"%s\"\r\n", x, y, copy.c_str())
                                            : text.refuse(VLN_E_PCX_DRAW_NAME_REFUSED);
  return velnor::port::finish_command(outcome, VLN_E_PCX_DRAW_APPEND_FAILED);
}

VLN_API int VLN_CALL VLN_PcxGraphicsList(void) {
  return velnor::port::run_command(VLN_E_PCX_LIST_NOT_OPEN, VLN_E_PCX_LIST_APPEND_FAILED,
                                   [](CommandText& text) { return text.format("GI\r\n"); });
}

VLN_API int VLN_CALL VLN_PcxGraphicsDel(const char* name) {
  if (!velnor::port::begin_command()) return velnor::port::report(VLN_E_PCX_DEL_NOT_OPEN);
  ScratchName copy(name);
  if (!copy.allocated()) return velnor::port::report(VLN_E_PCX_DEL_NO_MEMORY);
  CommandText text(velnor::port::state().work);
  const velnor::port::Outcome outcome = is_valid_name(copy.c_str())
                                            ? text.format("GK\"%s\"\r\n", copy.c_str())
                                            : text.refuse(VLN_E_PCX_DEL_NAME_REFUSED);
  return velnor::port::finish_command(outcome, VLN_E_PCX_DEL_APPEND_FAILED);
}

VLN_API int VLN_CALL VLN_PcxGraphicsDownload(const char* name, const char* path) {
  if (!velnor::port::begin_command()) return velnor::port::report(VLN_E_PCX_DOWNLOAD_NOT_OPEN);
  ScratchName copy(name);
  if (!copy.allocated()) return velnor::port::report(VLN_E_PCX_DOWNLOAD_NO_MEMORY);
  Files& files = velnor::platform::platform().files;
  const FileHandle file = path == nullptr
                              ? velnor::platform::kInvalidFile
                              : files.open(path, velnor::platform::OpenMode::kReadShared);
  if (file == velnor::platform::kInvalidFile) {
    velnor::port::store(VLN_E_PCX_FILE_NOT_OPENED);
    return VLN_E_PCX_FILE_NOT_OPENED;
  }
  const int result = send_graphic(files, file, copy.c_str());
  files.close(file);
  if (result != 0) velnor::port::store(result);
  return result;
}

VLN_API int VLN_CALL VLN_PrintPCX(int x, int y, const char* path) {
  if (!velnor::port::begin_command()) return velnor::port::report(VLN_E_PRINT_PCX_NOT_OPEN);
  // A null path is a file that cannot be opened; its name is empty and refused first.
  const char* source = path != nullptr ? path : "";
  const std::size_t length = std::strlen(source);
  char name[kPathNameLength + 1] = {};
  const std::size_t start = length > kPathNameLength ? length - kPathNameLength : 0;
  std::memcpy(name, source + start, length - start);

  int result = VLN_PcxGraphicsDel(name);
  if (result >= 0) result = VLN_PcxGraphicsDownload(name, path);
  if (result >= 0) result = VLN_DrawPcxGraphics(x, y, name);
  if (result < 0) {
    velnor::port::store(VLN_E_PRINT_PCX_FAILED);
    return VLN_E_PRINT_PCX_FAILED;
  }
  return 0;
}

}  // extern "C"
