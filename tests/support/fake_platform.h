// The fake platform: real files in a temporary directory, a recording spooler, recorded
// message boxes and settings, counted memory, a scripted text device; any call can be made to
// fail through faults().
#ifndef VELNOR_TESTS_SUPPORT_FAKE_PLATFORM_H_
#define VELNOR_TESTS_SUPPORT_FAKE_PLATFORM_H_

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fake_text_device.h"
#include "support/faults.h"
#if defined(_WIN32)
#include "platform/win32/win32_files.h"
#else
#include "platform/posix/posix_files.h"
#endif

namespace velnor::testing {

// The real files of this build, under the fake's bookkeeping and faults.
#if defined(_WIN32)
using RealFiles = platform::win32::Win32Files;
#else
using RealFiles = platform::posix::PosixFiles;
#endif

class FakeFiles : public platform::Files {
 public:
  explicit FakeFiles(Faults& faults) : faults_(faults) {}
  // The directory current_directory() reports; need not exist.
  void set_current_directory(std::string directory) { directory_ = std::move(directory); }
  // Handles open now (created or opened and not closed).
  std::size_t open_handles() const { return open_.size(); }
  // Every path created or opened, in order.
  const std::vector<std::string>& paths_opened() const { return paths_opened_; }

  std::uint32_t current_directory(char* buffer, std::uint32_t size) override;
  platform::FileHandle create(const char* path) override;
  bool write(platform::FileHandle file, const void* data, std::uint32_t count,
             std::uint32_t* written) override;
  bool close(platform::FileHandle file) override;
  bool remove(const char* path) override;
  platform::FileHandle open(const char* path, platform::OpenMode mode) override;
  std::int64_t length(platform::FileHandle file) override;
  std::int64_t read(platform::FileHandle file, void* buffer, std::uint32_t count) override;
  bool flush(platform::FileHandle file) override;
  platform::RenameResult rename(const char* from, const char* to) override;
  bool identity(platform::FileHandle file, platform::FileIdentity* identity) override;
  std::uint32_t final_path(const char* path, char* buffer, std::uint32_t size) override;
  platform::FileHandle create_unique(char* path, std::uint32_t size) override;
  bool copy_attributes(platform::FileHandle source, platform::FileHandle target) override;
  bool path_identity(const char* path, platform::FileIdentity* identity,
                     std::uint32_t* links) override;
  bool truncate(platform::FileHandle file) override;
  bool rewind(platform::FileHandle file) override;

 private:
  // Records a file the real call opened (none when it is kInvalidFile); returns it.
  platform::FileHandle track(platform::FileHandle file, const char* path);
  Faults& faults_;
  RealFiles real_;
  std::string directory_;
  std::set<platform::FileHandle> open_;
  std::vector<std::string> paths_opened_;
};

// One document as the spooler received it.
struct Document {
  enum class State { kStarted, kEnded, kAborted };
  std::string name;
  bool output_file_null = false;
  std::string data_type;
  int pages = 0;
  std::string bytes;
  State state = State::kStarted;
};

class FakeSpooler : public platform::Spooler {
 public:
  static constexpr const char* kPrinterName = "Fake Label Printer";
  explicit FakeSpooler(Faults& faults);
  // Printers that open_printer accepts.
  void add_printer(const std::string& name) { printers_.insert(name); }
  // The first handle handed out; later ones count up from it.
  void set_first_handle(platform::PrinterHandle handle) { next_handle_ = handle; }
  std::size_t open_printers() const { return open_.size(); }
  const std::vector<Document>& documents() const { return documents_; }
  // Documents started and neither ended nor aborted.
  std::size_t documents_in_progress() const;

  bool open_printer(const char* name, platform::PrinterHandle* handle) override;
  bool close_printer(platform::PrinterHandle printer) override;
  std::uint32_t start_doc(platform::PrinterHandle printer, const platform::DocInfo& doc) override;
  bool start_page(platform::PrinterHandle printer) override;
  bool write(platform::PrinterHandle printer, const void* data, std::uint32_t count,
             std::uint32_t* written) override;
  bool end_page(platform::PrinterHandle printer) override;
  bool end_doc(platform::PrinterHandle printer) override;
  bool abort_doc(platform::PrinterHandle printer) override;

 private:
  Document* current(platform::PrinterHandle printer);
  Faults& faults_;
  std::set<std::string> printers_;
  platform::PrinterHandle next_handle_;
  std::map<platform::PrinterHandle, int> open_;  // handle → index of its document, or -1
  std::vector<Document> documents_;
};

class FakeSerialLine : public platform::SerialLine {
 public:
  explicit FakeSerialLine(Faults& faults) : faults_(faults) {}
  // Whether set_comm_state accepts the settings (when no fault is injected).
  void set_accepts(bool accepts) { accepts_ = accepts; }
  struct Applied {
    platform::PrinterHandle handle;
    platform::CommSettings settings;
  };
  const std::vector<Applied>& applied() const { return applied_; }
  bool set_comm_state(platform::PrinterHandle handle,
                      const platform::CommSettings& settings) override;

 private:
  Faults& faults_;
  bool accepts_ = true;
  std::vector<Applied> applied_;
};

class FakeMessageBoxes : public platform::MessageBoxes {
 public:
  const std::vector<int>& shown() const { return shown_; }
  void clear() { shown_.clear(); }
  void show(int box, const platform::MessageText& text) override;

 private:
  std::vector<int> shown_;
};

class FakeMemory : public platform::Memory {
 public:
  explicit FakeMemory(Faults& faults) : faults_(faults) {}
  std::size_t live_blocks() const { return live_.size(); }
  // Sizes asked for, in order.
  const std::vector<std::size_t>& requests() const { return requests_; }
  void clear_requests() { requests_.clear(); }
  void* allocate(std::size_t size) override;
  void release(void* block) override;

 private:
  Faults& faults_;
  std::set<void*> live_;
  std::vector<std::size_t> requests_;
};

// ---- The host: a scripted environment, spool locks that another process may hold, a
// window station that may be hidden, and the failure lines written.
class FakeHost : public platform::Host {
 public:
  explicit FakeHost(Faults& faults) : faults_(faults) {}
  // Sets a variable; a null value unsets it.
  void set_environment(const std::string& name, const char* value);
  // Another process holds the lock of directory: lock_directory waits and times out.
  void hold_elsewhere(const std::string& directory) { elsewhere_.insert(directory); }
  // Directories this process holds locked now.
  const std::multiset<std::string>& held() const { return held_; }
  // Every wait that lock_directory was given, in order.
  const std::vector<std::uint32_t>& waits() const { return waits_; }
  void set_boxes_reach_a_user(bool reach) { boxes_reach_ = reach; }
  // The failure lines, each as "target|line".
  const std::vector<std::string>& lines() const { return lines_; }

  const char* environment(const char* name) override;
  platform::LockHandle lock_directory(const char* directory, std::uint32_t wait_ms,
                                      bool* timed_out) override;
  void unlock_directory(platform::LockHandle lock) override;
  bool boxes_reach_a_user() override { return boxes_reach_; }
  void write_log_line(const char* target, const char* line) override;

 private:
  Faults& faults_;
  std::map<std::string, std::string> environment_;
  std::set<std::string> elsewhere_;
  std::multiset<std::string> held_;
  std::map<platform::LockHandle, std::string> locks_;
  platform::LockHandle next_lock_ = 1;
  std::vector<std::uint32_t> waits_;
  bool boxes_reach_ = true;
  std::vector<std::string> lines_;
};

class FakePlatform {
 public:
  FakePlatform();
  platform::Platform& platform() { return platform_; }
  Faults& faults() { return faults_; }
  FakeFiles& files() { return files_; }
  FakeSpooler& spooler() { return spooler_; }
  FakeSerialLine& serial() { return serial_; }
  FakeMessageBoxes& boxes() { return boxes_; }
  FakeMemory& memory() { return memory_; }
  FakeTextDevice& text() { return text_; }
  FakeHost& host() { return host_; }

 private:
  Faults faults_;
  FakeFiles files_;
  FakeSpooler spooler_;
  FakeSerialLine serial_;
  FakeMessageBoxes boxes_;
  FakeMemory memory_;
  FakeTextDevice text_;
  FakeHost host_;
  platform::Platform platform_;
};

}  // namespace velnor::testing

#endif  // VELNOR_TESTS_SUPPORT_FAKE_PLATFORM_H_
