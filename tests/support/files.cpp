/*
 * Gives tests their file helpers, a temporary directory that lives as long as its TempDir object,
 * and a reset of the port's global state between tests.
 */
#include "support/files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "port/paths.h"
#include "port/port_state.h"
#include "support/fake_platform.h"

namespace velnor::testing {

std::string escaped(std::string_view bytes) {
  std::string out = "\"";
  // Read as unsigned char so that bytes from 0x80 up compare as positive and print as two digits,
  // such as \xE9.
  for (unsigned char c : bytes) {
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened reads the same as an empty one; file_exists tells them apart.
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

TempDir::TempDir() {
  // A fresh name under the system's temporary directory ($TMPDIR, or %TEMP% on Windows).
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) std::abort();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "velnor-test-%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    const std::filesystem::path candidate = base / name;
    // True only if this call made the directory. A name already taken leads to another try, which
    // matters because the destructor deletes the whole tree.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  std::abort();
}

std::string TempDir::file(const std::string& name) const {
  return path_ + port::kPathSeparator + name;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Releases what the port state still holds before overwriting it, since the assignment at the end
// drops the pointers and handles. Files are closed through RealFiles directly, so an armed fault
// can't stop that, but the lock goes back through the current platform's host, which must still be
// the one that issued it.
void reset_port_state() {
  port::PortState& port = port::state();
  std::free(port.work);
  std::free(port.second);
  if (port.spool_file != platform::kInvalidFile) RealFiles().close(port.spool_file);
  if (port.kept_file != platform::kInvalidFile) RealFiles().close(port.kept_file);
  if (port.spool_lock != platform::kNoLock)
    platform::platform().host.unlock_directory(port.spool_lock);
  port = port::PortState{};
}

}  // namespace velnor::testing
