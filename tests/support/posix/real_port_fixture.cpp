#include "support/posix/real_port_fixture.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "velnor.h"

namespace velnor::testing {
namespace {

platform::Platform with_recorded_boxes(platform::MessageBoxes& boxes) {
  platform::Platform& real = platform::default_platform();
  return platform::Platform{real.files, real.spooler, real.text, real.serial,
                            boxes,      real.memory,  real.host};
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  const char* previous = std::getenv(name);
  was_set_ = previous != nullptr;
  if (was_set_) previous_ = previous;
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (was_set_) {
    ::setenv(name_.c_str(), previous_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

RealPortTest::RealPortTest() : platform_(with_recorded_boxes(boxes_)), scope_(platform_) {}

void RealPortTest::SetUp() {
  reset_port_state();
  char* previous = ::getcwd(nullptr, 0);
  ASSERT_NE(previous, nullptr);
  previous_directory_ = previous;
  std::free(previous);
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
}

void RealPortTest::TearDown() {
  ClosePort();
  ASSERT_EQ(::chdir(previous_directory_.c_str()), 0);
}

int RealPortTest::print_label(const std::string& body) { return submit_label(spool_path(), body); }

int submit_label(const std::string& spool_path, const std::string& body, bool submit) {
  if (const int cleared = VLN_ClearBuffer(); cleared != 0) return cleared;
  if (!body.empty()) {
    const int fd = ::open(spool_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return 1;
    const bool whole = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    ::close(fd);
    if (!whole) return 1;
  }
  return submit ? VLN_WritePrinter() : 0;
}

std::size_t open_descriptor_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

}  // namespace velnor::testing
