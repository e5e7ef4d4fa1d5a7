// The resumable reader of the printer's command language: bytes in any chunking become the
// same command lines and binary data blocks, in the way of a resumable inflater.
#ifndef VELNOR_PREVIEW_LINE_READER_H_
#define VELNOR_PREVIEW_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velnor::preview {

// Where a command line starts in its job.
struct Position {
  std::uint64_t offset = 0;  // byte offset of the line's first byte
  unsigned line = 0;         // 1-based count of command lines (a bitmap header counts as one)
  bool header = false;       // the line is a bitmap header, which came without a line end
};

// How much binary data follows a command line, and whether the handler wants it.
struct DataRequest {
  long long count = 0;
  bool keep = false;  // false: the bytes are read past, not kept
};

class LineHandler {
 public:
  virtual ~LineHandler() = default;
  // A command line without its line end; for a bitmap header ("GW" and four numbers, which
  // the library writes with no line end) the header alone.
  virtual DataRequest on_line(std::string_view line, const Position& where) = 0;
  // The binary data asked for by the line at where: all of it (complete), or what came before
  // the job ended. Empty when the handler did not keep it.
  virtual void on_data(std::string_view data, bool complete, const Position& where) = 0;
  // A line longer than the reader keeps: it is read past up to its line end.
  virtual void on_overlong_line(const Position& where) = 0;
};

class LineReader {
 public:
  // Longer lines are dropped (the library never writes one beyond its 10240-byte buffer).
  static constexpr std::size_t kMaxLine = 65536;

  void feed(const unsigned char* data, std::size_t length, LineHandler& handler);
  // The job ends: a last line without its line end is taken as it stands, missing binary data
  // is reported. The next byte starts a new job at offset 0, line 1.
  void end(LineHandler& handler);

 private:
  enum class State { kLine, kData, kOverlong };
  enum class Header { kMaybe, kNo };

  void take_line(LineHandler& handler, bool header);
  void begin_data(const DataRequest& request);
  // Whether line_ plus byte may still be the start of a bitmap header.
  bool header_prefix(unsigned char byte) const;
  bool header_complete() const;

  State state_ = State::kLine;
  Header header_ = Header::kMaybe;
  std::string line_;
  std::string data_;
  long long remaining_ = 0;
  bool keep_ = false;
  Position line_start_;
  Position data_owner_;
  std::uint64_t offset_ = 0;
  unsigned lines_ = 0;
};

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_LINE_READER_H_
