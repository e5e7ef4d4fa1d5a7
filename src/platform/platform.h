// The platform layer: every call the library makes into the operating system goes through one
// of these interfaces, so that a test can watch it or make it fail. Each method mirrors one
// Win32 call (named in its comment) and states what it returns on failure; no method throws.
// The default implementation is chosen at build time (posix/ or win32/); tests swap in a fake
// with ScopedPlatform.
#ifndef VELNOR_PLATFORM_PLATFORM_H_
#define VELNOR_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>

namespace velnor::platform {

// An open file. kInvalidFile (all ones) is the value of a failed create or open, as
// INVALID_HANDLE_VALUE is on Windows.
using FileHandle = std::intptr_t;
constexpr FileHandle kInvalidFile = -1;

// How a file is opened for reading or rewriting, as the three open-flag sets the library uses.
enum class OpenMode {
  kReadShared,     // read only, others may read and write meanwhile (modeRead|shareDenyNone)
  kReadExclusive,  // read only, no other opener shares it (modeRead)
  kCreateWrite,    // created or cut to length 0, write only, no sharing (modeCreate|modeWrite)
};

// What identifies a file whatever path or link names it: the device and inode on POSIX, the
// volume serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t device;
  std::uint64_t index;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && index == other.index;
  }
};

// The count of bytes create_unique appends to its prefix.
constexpr std::uint32_t kUniqueSuffixLength = 6;

// What a rename did.
enum class RenameResult { kOk, kFailed };

class Files {
 public:
  virtual ~Files() = default;

  // GetCurrentDirectoryA: writes the current directory, zero-terminated, into buffer when it
  // fits in size bytes and returns its length without the zero. When it does not fit it writes
  // nothing and returns the size needed, zero included (so a result >= size means "too long").
  // Returns 0 on failure.
  virtual std::uint32_t current_directory(char* buffer, std::uint32_t size) = 0;

  // CreateFileA(GENERIC_READ|GENERIC_WRITE, FILE_SHARE_READ|FILE_SHARE_WRITE, CREATE_ALWAYS,
  // FILE_ATTRIBUTE_NORMAL|FILE_FLAG_SEQUENTIAL_SCAN): an empty file open for reading and writing
  // at position 0. kInvalidFile on failure.
  virtual FileHandle create(const char* path) = 0;

  // WriteFile: writes count bytes at the current position and sets *written to the count the
  // file system took (0 when the handle names no open file). Returns false on failure.
  virtual bool write(FileHandle file, const void* data, std::uint32_t count,
                     std::uint32_t* written) = 0;

  // CloseHandle. Returns false when the handle names no open file.
  virtual bool close(FileHandle file) = 0;

  // DeleteFileA. Returns false when the file could not be deleted (or did not exist).
  virtual bool remove(const char* path) = 0;

  // CFile::Open. kInvalidFile when the file cannot be opened.
  virtual FileHandle open(const char* path, OpenMode mode) = 0;

  // CFile::GetLength: the length in bytes, or -1 on failure.
  virtual std::int64_t length(FileHandle file) = 0;

  // CFile::Read: reads up to count bytes at the current position; returns the count read, 0 at
  // the end of the file, -1 on failure.
  virtual std::int64_t read(FileHandle file, void* buffer, std::uint32_t count) = 0;

  // FlushFileBuffers: the content written so far is on the storage device. False on failure.
  virtual bool flush(FileHandle file) = 0;

  // ReplaceFileA(REPLACEFILE_WRITE_THROUGH), or MoveFileExA(MOVEFILE_REPLACE_EXISTING |
  // MOVEFILE_WRITE_THROUGH) where nothing is at to: gives the file at from the path to,
  // replacing a file that is there, in one step.
  virtual RenameResult rename(const char* from, const char* to) = 0;

  // ---- Rewriting a file in place, and knowing a file by what it is rather than by its name.
  // A file rewritten through a temporary must never be confused with it, follow a link left in
  // its way, or lose its permissions; a file read into the spool must not be the spool file.

  // fstat / GetFileInformationByHandle: the identity of an open file. False on failure.
  virtual bool identity(FileHandle file, FileIdentity* identity) = 0;

  // realpath / GetFullPathNameA: the absolute path of the file that path names, every symbolic
  // link resolved (POSIX). Return scheme of current_directory: the length when it fits in size
  // bytes, else the size needed with nothing written; 0 on failure (also when nothing is there).
  virtual std::uint32_t final_path(const char* path, char* buffer, std::uint32_t size) = 0;

  // mkostemp / CreateFileA(CREATE_NEW): creates a new empty file, open for writing, under a name
  // no other file has. path holds a prefix (a directory and the start of a name) and size leaves
  // room for kUniqueSuffixLength more bytes, which are appended in place. Never opens an existing
  // file nor follows a link. kInvalidFile on failure, with path as it was.
  virtual FileHandle create_unique(char* path, std::uint32_t size) = 0;

  // fchown + fchmod / SetFileInformationByHandle(FileBasicInfo): gives target the permission
  // bits (the attributes, read-only excepted) of source, and its owner and group where the
  // process may set them. False when the permissions could not be given.
  virtual bool copy_attributes(FileHandle source, FileHandle target) = 0;

  // ---- Keeping a file open across its uses. A backend that cannot tell what a path names
  // returns false from path_identity, and its callers then open and create afresh.

  // stat / GetFileInformationByHandle: the identity of the regular file that path names and its
  // count of names (hard links). False when nothing, or no regular file, is there.
  virtual bool path_identity(const char* /*path*/, FileIdentity* /*identity*/,
                             std::uint32_t* /*links*/) {
    return false;
  }

  // ftruncate + lseek / SetFilePointerEx + SetEndOfFile: empties an open file and puts its
  // position at 0. False on failure.
  virtual bool truncate(FileHandle /*file*/) { return false; }

  // lseek / SetFilePointerEx: puts the position of an open file at 0. False on failure.
  virtual bool rewind(FileHandle /*file*/) { return false; }
};

// An open printer of the spooler. 0 means none; the value is opaque and may use all 64 bits.
using PrinterHandle = std::uintptr_t;

// The DOC_INFO_1 record of a submission.
struct DocInfo {
  const char* doc_name;     // pDocName
  const char* output_file;  // pOutputFile, null for none
  const char* data_type;    // pDatatype
};

class Spooler {
 public:
  virtual ~Spooler() = default;

  // OpenPrinterA(name, &handle, no defaults). On success sets *handle (never 0) and returns
  // true; on failure returns false. A null name is a printer that cannot be opened.
  virtual bool open_printer(const char* name, PrinterHandle* handle) = 0;
  // ClosePrinter. False when refused, which it is for a handle of 0 or one not open.
  virtual bool close_printer(PrinterHandle printer) = 0;
  // StartDocPrinterA at level 1. Returns the job id, 0 on failure.
  virtual std::uint32_t start_doc(PrinterHandle printer, const DocInfo& doc) = 0;
  // StartPagePrinter. False on failure.
  virtual bool start_page(PrinterHandle printer) = 0;
  // WritePrinter: hands count bytes to the document; sets *written. False on failure.
  virtual bool write(PrinterHandle printer, const void* data, std::uint32_t count,
                     std::uint32_t* written) = 0;
  // EndPagePrinter. False on failure.
  virtual bool end_page(PrinterHandle printer) = 0;
  // EndDocPrinter. False on failure.
  virtual bool end_doc(PrinterHandle printer) = 0;
  // AbortPrinter: drops the started document and releases what it holds. False on failure.
  virtual bool abort_doc(PrinterHandle printer) = 0;
};

// The settings record of a serial line, laid out field for field as a Windows DCB (28 bytes).
struct CommSettings {
  std::uint32_t dcb_length;
  std::uint32_t baud_rate;
  std::uint32_t flags;  // fBinary in bit 0 … fAbortOnError in bit 14
  std::uint16_t reserved;
  std::uint16_t xon_lim;
  std::uint16_t xoff_lim;
  std::uint8_t byte_size;
  std::uint8_t parity;
  std::uint8_t stop_bits;
  char xon_char;
  char xoff_char;
  char error_char;
  char eof_char;
  char evt_char;
  std::uint16_t reserved1;
};
static_assert(sizeof(CommSettings) == 28, "CommSettings must keep the DCB layout");

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // SetCommState: applies the settings to the line behind handle. False when refused.
  virtual bool set_comm_state(PrinterHandle handle, const CommSettings& settings) = 0;
};

// GDI objects and device contexts, opaque; 0 means none.
using GdiObject = std::uintptr_t;
using DeviceContext = std::uintptr_t;

// The arguments of CreateFontA that the library passes; the fixed ones (character set,
// precision, quality, pitch) are the implementation's.
struct FontRequest {
  int height;
  int width;
  int escapement;   // tenths of a degree, counter-clockwise
  int orientation;  // character orientation, tenths of a degree
  int weight;
  std::uint32_t italic;
  std::uint32_t underline;
  std::uint32_t strikeout;
  const char* face_name;  // may be null: the default face
};

class TextDevice {
 public:
  virtual ~TextDevice() = default;
  // CreateFontA. 0 when no font can be made.
  virtual GdiObject create_font(const FontRequest& request) = 0;
  // GetStockObject(SYSTEM_FONT).
  virtual GdiObject stock_system_font() = 0;
  // CreateDCA(device, device, NULL, NULL). 0 when no such printer driver is installed.
  virtual DeviceContext create_dc(const char* device) = 0;
  // CreateCompatibleDC. 0 on failure.
  virtual DeviceContext create_compatible_dc(DeviceContext dc) = 0;
  // SelectObject: makes object current in dc; returns the object it replaces, 0 on failure.
  virtual GdiObject select_object(DeviceContext dc, GdiObject object) = 0;
  // GetTextExtentPoint32A. False on failure; then *cx and *cy are not written.
  virtual bool text_extent(DeviceContext dc, const char* text, int length, int* cx, int* cy) = 0;
  // CreateBitmap(width, height, planes, bits_per_pixel, NULL). 0 on failure.
  virtual GdiObject create_bitmap(int width, int height, unsigned planes,
                                  unsigned bits_per_pixel) = 0;
  // SetBitmapBits: returns the count of bytes set, 0 on failure.
  virtual long set_bitmap_bits(GdiObject bitmap, std::uint32_t size, const void* bits) = 0;
  // GetObjectA on a bitmap: its width and height. False on failure.
  virtual bool bitmap_size(GdiObject bitmap, int* width, int* height) = 0;
  // TextOutA. False on failure.
  virtual bool text_out(DeviceContext dc, int x, int y, const char* text, int length) = 0;
  // GetBitmapBits: returns the count of bytes copied, 0 on failure.
  virtual long get_bitmap_bits(GdiObject bitmap, std::uint32_t size, void* bits) = 0;
  // DeleteObject. False on failure (also for an object still selected into a live context).
  virtual bool delete_object(GdiObject object) = 0;
  // DeleteDC. False on failure.
  virtual bool delete_dc(DeviceContext dc) = 0;
};

// A message box text in the two encodings the platforms show: GBK for MessageBoxA, UTF-8 for
// a terminal.
struct MessageText {
  const char* gbk;
  const char* utf8;
  const char* english;  // a plain rendering, shown beside the UTF-8 text where there is room
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // MessageBoxA(NULL, text, NULL, MB_OK): blocks until the user answers. box is the box's
  // number (1 to 4), for the record.
  virtual void show(int box, const MessageText& text) = 0;
};

class Memory {
 public:
  virtual ~Memory() = default;
  // malloc: null on failure.
  virtual void* allocate(std::size_t size) = 0;
  // free: accepts null.
  virtual void release(void* block) = 0;
};

// ---- The process around the library: its environment, the spool lock between processes,
// whether anyone can see a message box, and where failure lines go. Kept as a block of its own.

// A held spool lock; kNoLock is none.
using LockHandle = std::intptr_t;
constexpr LockHandle kNoLock = -1;

class Host {
 public:
  virtual ~Host() = default;

  // getenv: the variable's value, or null when it is unset. Valid until the environment changes.
  virtual const char* environment(const char* name) = 0;

  // Takes the exclusive lock of the spool directory directory (an existing directory, no
  // trailing separator), waiting up to wait_ms milliseconds while another process holds it.
  // The lock is cooperative, lasts until unlock_directory or the end of the holding process
  // however it ends, and does not depend on the files in the directory. Not reentrant: a second
  // call for a directory this process holds waits like any other. Returns kNoLock when the
  // directory cannot be locked or the wait ran out; then *timed_out says which.
  virtual LockHandle lock_directory(const char* directory, std::uint32_t wait_ms,
                                    bool* timed_out) = 0;
  // Releases a lock that lock_directory returned.
  virtual void unlock_directory(LockHandle lock) = 0;

  // Whether a message box would reach a user: false in a service or a task whose window station
  // is not visible, where MessageBoxA would wait for ever.
  virtual bool boxes_reach_a_user() = 0;

  // Writes one line (line holds no line end) to the standard error stream when target is
  // "stderr", else appends it to the file at target, which is created when missing. A failure
  // is not reported.
  virtual void write_log_line(const char* target, const char* line) = 0;
};

struct Platform {
  Files& files;
  Spooler& spooler;
  TextDevice& text;
  SerialLine& serial;
  MessageBoxes& boxes;
  Memory& memory;
  Host& host;
};

// The platform in force: the one a ScopedPlatform installed, else the build's default.
Platform& platform();

// The build's default platform; defined once per backend, never destroyed.
Platform& default_platform();

// Installs a platform for the life of the scope (tests only). Scopes nest.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform& platform);
  ~ScopedPlatform();
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform* previous_;
};

}  // namespace velnor::platform

#endif  // VELNOR_PLATFORM_PLATFORM_H_
