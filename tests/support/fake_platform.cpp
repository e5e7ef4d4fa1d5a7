/*
 * Stands in for the platform in tests, with failures that can be injected at chosen calls. The
 * fakes that can fail share one Faults object and report their calls to it through step(), which
 * says whether that call is to fail. File calls go on to the real files, but handles are tracked
 * so that one not opened here, or already closed, is refused. The spooler, serial line, message
 * boxes, log and locks exist only in memory and record what they were asked for. FakePlatform owns
 * the parts and ties them into one platform.
 */
#include "support/fake_platform.h"

#include <cstdlib>
#include <cstring>

namespace velnor::testing {

using platform::FileHandle;
using platform::kInvalidFile;
using platform::PrinterHandle;

// Success returns the length without the terminator; a buffer too small is left alone and the
// needed size, terminator included, is returned. For a directory of 4 characters, a size of 5
// returns 4 and a size of 4 returns 5, so the caller compares the result with the size it passed.
// 0 means failure.
std::uint32_t FakeFiles::current_directory(char* buffer, std::uint32_t size) {
  if (faults_.step(Call::kCurrentDirectory)) return 0;
  if (directory_.size() + 1 > size) return static_cast<std::uint32_t>(directory_.size() + 1);
  std::memcpy(buffer, directory_.c_str(), directory_.size() + 1);
  return static_cast<std::uint32_t>(directory_.size());
}

// Remembers a handle as open, and its path, only if the real call succeeded; a failed open leaves
// no trace in either record.
FileHandle FakeFiles::track(FileHandle file, const char* path) {
  if (file != kInvalidFile) {
    open_.insert(file);
    paths_opened_.emplace_back(path);
  }
  return file;
}

FileHandle FakeFiles::create(const char* path) {
  // The fault is checked before the real call, so an injected failure creates nothing on disk.
  if (faults_.step(Call::kCreate)) return kInvalidFile;
  return track(real_.create(path), path);
}

bool FakeFiles::write(FileHandle file, const void* data, std::uint32_t count,
                      std::uint32_t* written) {
  if (faults_.step(Call::kWrite)) {
    *written = 0;
    return false;
  }
  // A handle that was closed must not reach the real files, where its value may by now belong to
  // another file.
  if (open_.count(file) == 0) {
    *written = 0;
    return false;
  }
  return real_.write(file, data, count, written);
}

bool FakeFiles::close(FileHandle file) {
  // A close always releases the handle, as CloseHandle does even when it reports an error.
  const bool fail = faults_.step(Call::kClose);
  if (open_.erase(file) == 0) return false;
  // The real close stands first in the condition on purpose: with !fail first, an injected failure
  // would skip it and leak the handle.
  return real_.close(file) && !fail;
}

bool FakeFiles::remove(const char* path) {
  if (faults_.step(Call::kRemove)) return false;
  return real_.remove(path);
}

FileHandle FakeFiles::open(const char* path, platform::OpenMode mode) {
  if (faults_.step(Call::kOpen)) return kInvalidFile;
  return track(real_.open(path, mode), path);
}

std::int64_t FakeFiles::length(FileHandle file) {
  // step() comes first, so the call is counted even when the handle turns out not to be open. The
  // other handle calls below keep this order.
  if (faults_.step(Call::kLength) || open_.count(file) == 0) return -1;
  return real_.length(file);
}

std::int64_t FakeFiles::read(FileHandle file, void* buffer, std::uint32_t count) {
  if (faults_.step(Call::kRead) || open_.count(file) == 0) return -1;
  return real_.read(file, buffer, count);
}

bool FakeFiles::flush(FileHandle file) {
  if (faults_.step(Call::kFlush) || open_.count(file) == 0) return false;
  return real_.flush(file);
}

platform::RenameResult FakeFiles::rename(const char* from, const char* to) {
  // An injected failure leaves both names on disk as they were.
  if (faults_.step(Call::kRename)) return platform::RenameResult::kFailed;
  return real_.rename(from, to);
}

bool FakeFiles::identity(FileHandle file, platform::FileIdentity* identity) {
  if (faults_.step(Call::kIdentity) || open_.count(file) == 0) return false;
  return real_.identity(file, identity);
}

std::uint32_t FakeFiles::final_path(const char* path, char* buffer, std::uint32_t size) {
  if (faults_.step(Call::kFinalPath)) return 0;
  return real_.final_path(path, buffer, size);
}

FileHandle FakeFiles::create_unique(char* path, std::uint32_t size) {
  if (faults_.step(Call::kCreateUnique)) return kInvalidFile;
  // track() copies the path after the real call has run, so it records the name that call left in
  // the buffer.
  return track(real_.create_unique(path, size), path);
}

bool FakeFiles::copy_attributes(FileHandle source, FileHandle target) {
  // Both handles must be open here; one closed too early makes the copy fail.
  if (faults_.step(Call::kCopyAttributes) || open_.count(source) == 0 || open_.count(target) == 0) {
    return false;
  }
  return real_.copy_attributes(source, target);
}

bool FakeFiles::path_identity(const char* path, platform::FileIdentity* identity,
                              std::uint32_t* links) {
  if (faults_.step(Call::kPathIdentity)) return false;
  return real_.path_identity(path, identity, links);
}

bool FakeFiles::truncate(FileHandle file) {
  if (faults_.step(Call::kTruncate) || open_.count(file) == 0) return false;
  return real_.truncate(file);
}

bool FakeFiles::rewind(FileHandle file) {
  if (faults_.step(Call::kRewind) || open_.count(file) == 0) return false;
  return real_.rewind(file);
}

FakeSpooler::FakeSpooler(Faults& faults)
    : faults_(faults),
      // On a 64-bit build the first handle has its low 32 bits all zero, so that a handle cut
      // to 32 bits would read as "not open".
      next_handle_(sizeof(PrinterHandle) > 4 ? static_cast<PrinterHandle>(std::uint64_t{1} << 32)
                                             : PrinterHandle{0x1000}) {
  printers_.insert(kPrinterName);
}

// Counts documents neither ended nor aborted, including those whose printer handle has since been
// closed.
std::size_t FakeSpooler::documents_in_progress() const {
  std::size_t count = 0;
  for (const Document& document : documents_) {
    if (document.state == Document::State::kStarted) ++count;
  }
  return count;
}

bool FakeSpooler::open_printer(const char* name, PrinterHandle* handle) {
  if (faults_.step(Call::kOpenPrinter)) return false;
  // Null and unknown names are refused before a handle is used up, and *handle is then left
  // untouched.
  if (name == nullptr || printers_.count(name) == 0) return false;
  *handle = next_handle_++;
  // -1 means that no document was started on this handle yet; later the entry holds an index into
  // documents_. Handles only count upwards, so a closed one is not given out again.
  open_[*handle] = -1;
  return true;
}

bool FakeSpooler::close_printer(PrinterHandle printer) {
  const bool fail = faults_.step(Call::kClosePrinter);
  auto it = open_.find(printer);
  if (it == open_.end()) return false;
  // Unlike a file's close, a failed close here keeps the handle open, so the caller can try again.
  if (fail) return false;
  // A document still started stays so in the record: a test sees it was never finished.
  open_.erase(it);
  return true;
}

// Finds the document in progress on a handle, or null if the handle is unknown, has started
// nothing, or its last document was ended or aborted. The page, write, end and abort calls rely on
// this one check for their order.
Document* FakeSpooler::current(PrinterHandle printer) {
  auto it = open_.find(printer);
  if (it == open_.end() || it->second < 0) return nullptr;
  Document& document = documents_[static_cast<std::size_t>(it->second)];
  return document.state == Document::State::kStarted ? &document : nullptr;
}

std::uint32_t FakeSpooler::start_doc(PrinterHandle printer, const platform::DocInfo& doc) {
  if (faults_.step(Call::kStartDoc)) return 0;
  auto it = open_.find(printer);
  // One document at a time per handle; after an end or abort the same handle may start another.
  if (it == open_.end() || current(printer) != nullptr) return 0;
  Document document;
  // The texts are copied with null turned into an empty string. For the output file only whether
  // it was null is kept.
  document.name = doc.doc_name != nullptr ? doc.doc_name : "";
  document.output_file_null = doc.output_file == nullptr;
  document.data_type = doc.data_type != nullptr ? doc.data_type : "";
  documents_.push_back(document);
  it->second = static_cast<int>(documents_.size() - 1);
  // The job number is the index plus one: the first document has index 0 and returns 1, which
  // keeps 0 free for failure.
  return static_cast<std::uint32_t>(documents_.size());
}

bool FakeSpooler::start_page(PrinterHandle printer) {
  if (faults_.step(Call::kStartPage)) return false;
  Document* document = current(printer);
  if (document == nullptr) return false;
  // Pages are counted as they start; end_page() changes nothing in the record.
  ++document->pages;
  return true;
}

bool FakeSpooler::write(PrinterHandle printer, const void* data, std::uint32_t count,
                        std::uint32_t* written) {
  *written = 0;
  if (faults_.step(Call::kWritePrinter)) return false;
  Document* document = current(printer);
  if (document == nullptr) return false;
  // Appended by count, so zero bytes in the data are kept, and successive writes join into one
  // string.
  document->bytes.append(static_cast<const char*>(data), count);
  *written = count;
  return true;
}

bool FakeSpooler::end_page(PrinterHandle printer) {
  if (faults_.step(Call::kEndPage)) return false;
  return current(printer) != nullptr;
}

bool FakeSpooler::end_doc(PrinterHandle printer) {
  // Looked up before the state changes, since current() gives null for an ended document and the
  // result below depends on having found one.
  Document* document = current(printer);
  // A refused end still closes the document: the spooler is done with it either way.
  if (document != nullptr) document->state = Document::State::kEnded;
  if (faults_.step(Call::kEndDoc)) return false;
  return document != nullptr;
}

bool FakeSpooler::abort_doc(PrinterHandle printer) {
  const bool fail = faults_.step(Call::kAbortDoc);
  Document* document = current(printer);
  if (document == nullptr) return false;
  // The document counts as aborted even when the call then reports failure.
  document->state = Document::State::kAborted;
  return !fail;
}

bool FakeSerialLine::set_comm_state(PrinterHandle handle, const platform::CommSettings& settings) {
  // Recorded before the fault check, so a test also sees the settings of refused attempts.
  applied_.push_back({handle, settings});
  if (faults_.step(Call::kSetCommState)) return false;
  return accepts_;
}

void FakeMessageBoxes::show(int box, const platform::MessageText& /*text*/) {
  // Only the box's number is kept, and nothing waits for a user.
  shown_.push_back(box);
}

void FakeHost::set_environment(const std::string& name, const char* value) {
  // Null removes the variable, which differs from setting it to an empty text: environment() then
  // returns null.
  if (value == nullptr) {
    environment_.erase(name);
  } else {
    environment_[name] = value;
  }
}

const char* FakeHost::environment(const char* name) {
  auto it = environment_.find(name);
  return it == environment_.end() ? nullptr : it->second.c_str();
}

// Never waits: a directory that is taken reports a timeout at once, whatever wait_ms is, and the
// wait asked for is only recorded. An injected failure also returns kNoLock but leaves *timed_out
// false, so callers can tell the two apart.
platform::LockHandle FakeHost::lock_directory(const char* directory, std::uint32_t wait_ms,
                                              bool* timed_out) {
  *timed_out = false;
  waits_.push_back(wait_ms);
  if (faults_.step(Call::kLockDirectory)) return platform::kNoLock;
  // The real locks are not reentrant either: a second lock of one directory would wait on
  // itself.
  if (elsewhere_.count(directory) != 0 || held_.count(directory) != 0) {
    *timed_out = true;
    return platform::kNoLock;
  }
  held_.insert(directory);
  locks_[next_lock_] = directory;
  return next_lock_++;
}

void FakeHost::unlock_directory(platform::LockHandle lock) {
  auto it = locks_.find(lock);
  if (it == locks_.end()) return;
  // The directory's name lives in the locks_ entry, so held_ must be cleared before that entry is
  // erased. An unknown or already released lock has returned above.
  held_.erase(held_.find(it->second));
  locks_.erase(it);
}

void FakeHost::write_log_line(const char* target, const char* line) {
  lines_.push_back(std::string(target) + "|" + line);
}

void* FakeMemory::allocate(std::size_t size) {
  // Sizes are recorded even for requests that then fail.
  requests_.push_back(size);
  if (faults_.step(Call::kAllocate)) return nullptr;
  // malloc(0) may return null, which would look like running out of memory, so at least one byte
  // is requested.
  void* block = std::malloc(size > 0 ? size : 1);
  if (block != nullptr) live_.insert(block);
  return block;
}

void FakeMemory::release(void* block) {
  if (block == nullptr) return;
  // Aborting stops the test at the faulty release itself, before free() can corrupt the heap.
  if (live_.erase(block) == 0) std::abort();  // not ours, or released twice
  std::free(block);
}

// All parts get the same faults_, so one plan covers files, spooler and memory alike; the message
// boxes take none. The list for platform_ is positional and follows the order of that struct's
// fields, not the order of the initializers above it.
FakePlatform::FakePlatform()
    : files_(faults_),
      spooler_(faults_),
      serial_(faults_),
      memory_(faults_),
      text_(faults_),
      host_(faults_),
      platform_{files_, spooler_, text_, serial_, boxes_, memory_, host_} {}

}  // namespace velnor::testing
