// Line ends are LF with an optional CR before it. A bitmap header is recognised byte by byte:
// "GW", four signed decimal numbers and three commas; the first byte that cannot continue it
// is the first byte of the bitmap, so a bitmap starting with a digit byte reads as part of the
// line count (the library writes no separator there).
#include "preview/line_reader.h"

#include <algorithm>

namespace velnor::preview {

namespace {

bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// Checks text against "GW" -?d+ "," -?d+ "," -?d+ "," -?d*: returns the count of numbers
// whose digits have begun, or -1 when text is not such a prefix.
int header_numbers(std::string_view text) {
  if (text.size() < 2) return text == "G" || text.empty() ? 0 : -1;
  if (text[0] != 'G' || text[1] != 'W') return -1;
  int number = 0;       // the number being read, 0-based
  bool digits = false;  // whether it has a digit
  bool sign = false;
  for (std::size_t i = 2; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (is_digit(c)) {
      digits = true;
    } else if (c == '-' && !digits && !sign) {
      sign = true;
    } else if (c == ',' && digits && number < 3) {
      ++number;
      digits = false;
      sign = false;
    } else {
      return -1;
    }
  }
  return number + (digits ? 1 : 0);
}

}  // namespace

bool LineReader::header_prefix(unsigned char byte) const {
  // Four 32-bit numbers and their signs fit well within this; longer is no header.
  if (line_.size() >= 48) return false;
  std::string candidate = line_;
  candidate.push_back(static_cast<char>(byte));
  return header_numbers(candidate) >= 0;
}

bool LineReader::header_complete() const { return header_numbers(line_) == 4; }

void LineReader::begin_data(const DataRequest& request) {
  remaining_ = std::max(0LL, request.count);
  keep_ = request.keep;
  data_.clear();
  data_owner_ = line_start_;
  if (remaining_ > 0) state_ = State::kData;
}

void LineReader::take_line(LineHandler& handler, bool header) {
  ++lines_;
  line_start_.line = lines_;
  line_start_.header = header;
  const DataRequest request = handler.on_line(line_, line_start_);
  line_.clear();
  header_ = Header::kMaybe;
  state_ = State::kLine;
  begin_data(request);
}

void LineReader::feed(const unsigned char* data, std::size_t length, LineHandler& handler) {
  std::size_t i = 0;
  while (i < length) {
    if (state_ == State::kData) {
      const auto take = static_cast<std::size_t>(
          std::min<long long>(remaining_, static_cast<long long>(length - i)));
      if (keep_) data_.append(reinterpret_cast<const char*>(data + i), take);
      i += take;
      offset_ += take;
      remaining_ -= static_cast<long long>(take);
      if (remaining_ == 0) {
        state_ = State::kLine;
        handler.on_data(data_, true, data_owner_);
        data_.clear();
      }
      continue;
    }
    const unsigned char byte = data[i];
    if (state_ == State::kOverlong) {
      ++i;
      ++offset_;
      if (byte == '\n') {
        state_ = State::kLine;
        line_.clear();
      }
      continue;
    }
    if (line_.empty()) {
      line_start_.offset = offset_;
      header_ = Header::kMaybe;
    }
    if (header_ == Header::kMaybe && !header_prefix(byte)) {
      if (header_complete()) {
        take_line(handler, true);  // the byte is the bitmap's first, or the next line's
        continue;
      }
      header_ = Header::kNo;
    }
    ++i;
    ++offset_;
    if (byte == '\n') {
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      take_line(handler, false);
      continue;
    }
    if (line_.size() >= kMaxLine) {
      ++lines_;
      line_start_.line = lines_;
      handler.on_overlong_line(line_start_);
      line_.clear();
      state_ = State::kOverlong;
      continue;
    }
    line_.push_back(static_cast<char>(byte));
  }
}

void LineReader::end(LineHandler& handler) {
  if (state_ == State::kLine && !line_.empty()) {
    const bool header = header_complete();
    if (line_.back() == '\r') line_.pop_back();
    take_line(handler, header);
  }
  if (state_ == State::kData) handler.on_data(data_, false, data_owner_);
  state_ = State::kLine;
  header_ = Header::kMaybe;
  line_.clear();
  data_.clear();
  remaining_ = 0;
  offset_ = 0;
  lines_ = 0;
  line_start_ = Position{};
}

}  // namespace velnor::preview
