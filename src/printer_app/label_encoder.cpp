#include "printer_app/label_encoder.h"

#include <algorithm>

#include "commands/label_setup.h"
#include "commands/raw_bitmap.h"

namespace velnor::printer_app {

namespace {

bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

void LabelEncoder::put(const port::Outcome& outcome) {
  // The lines formatted here are a few dozen bytes: they always fit the buffer.
  if (!outcome.refused() && !outcome.is_too_long()) {
    port::CommandText text(text_.data());
    out_.append(text_.data(), text.length());
  }
  // A line dropped by its rule formats nothing: the buffer must not hold the one before.
  text_[0] = '\0';
}

void LabelEncoder::start(const LabelSetup& setup) {
  setup_ = setup;
  row_bytes_ = (setup.width + 7) / 8;
  row_ = 0;
  band_start_ = 0;
  band_rows_ = 0;
  band_.assign(static_cast<std::size_t>(row_bytes_) * kMaxBandRows, 0xFF);
  port::CommandText text(text_.data());
  // The image buffer is cleared as a spool file starts.
  out_.append("N\r\n");
  put(commands::label_width_text(text, setup.width));
  put(commands::label_height_text(text, static_cast<unsigned>(setup.height),
                                  static_cast<unsigned>(setup.gap)));
  put(commands::print_speed_text(text, setup.speed));
  put(commands::darkness_text(text, setup.darkness));
}

void LabelEncoder::add_row(const unsigned char* row) {
  if (row_ >= setup_.height) return;
  const int y = row_++;
  // The last byte's bits beyond the width are white.
  const int tail_bits = setup_.width % 8;
  const unsigned char tail_mask =
      tail_bits == 0 ? 0xFF : static_cast<unsigned char>(0xFF << (8 - tail_bits));
  bool blank = true;
  for (int i = 0; i < row_bytes_ && blank; ++i) {
    const unsigned char mask = i == row_bytes_ - 1 ? tail_mask : 0xFF;
    blank = (row[i] & mask) == 0;
  }
  if (blank) {
    flush_band();
    return;
  }
  if (band_rows_ == 0) band_start_ = y;
  unsigned char* out = band_.data() + static_cast<std::size_t>(band_rows_) * row_bytes_;
  for (int i = 0; i < row_bytes_; ++i) {
    const unsigned char mask = i == row_bytes_ - 1 ? tail_mask : 0xFF;
    out[i] = static_cast<unsigned char>(~(row[i] & mask));
  }
  if (++band_rows_ == kMaxBandRows) flush_band();
}

void LabelEncoder::band_command(int x_byte, int y, int width, int rows, const unsigned char* first,
                                std::size_t stride) {
  port::CommandText text(text_.data());
  put(commands::raw_bitmap_header(text, x_byte * 8, y, width, rows));
  for (int r = 0; r < rows; ++r) {
    out_.append(reinterpret_cast<const char*>(first + r * stride), static_cast<std::size_t>(width));
  }
}

void LabelEncoder::flush_band() {
  if (band_rows_ == 0) return;
  const std::size_t stride = static_cast<std::size_t>(row_bytes_);
  // Only the columns between the band's first and last printed byte are sent.
  int left = row_bytes_;
  int right = -1;
  for (int r = 0; r < band_rows_; ++r) {
    const unsigned char* row = band_.data() + r * stride;
    for (int i = 0; i < row_bytes_; ++i) {
      if (row[i] != 0xFF) {
        left = std::min(left, i);
        right = std::max(right, i);
      }
    }
  }
  if (right < left) {  // no dot: the rows were blank after all
    band_rows_ = 0;
    return;
  }
  const int width = right - left + 1;
  unsigned char* first = band_.data() + left;
  if (is_digit(*first)) {
    // A digit's leftmost dot is black (its top bit is 0): that dot goes alone in a band of one
    // byte, 0x7F, and the band proper starts with the dot white, 0x80 higher, which is no
    // digit. Dots the printer already holds stay black under white bits.
    const unsigned char lead = 0x7F;
    band_command(left, band_start_, 1, 1, &lead, 1);
    *first = static_cast<unsigned char>(*first | 0x80);
  }
  band_command(left, band_start_, width, band_rows_, first, stride);
  std::fill(band_.begin(), band_.end(), 0xFF);
  band_rows_ = 0;
}

void LabelEncoder::finish() {
  flush_band();
  port::CommandText text(text_.data());
  put(commands::print_label_text(text, 1, setup_.copies));
}

}  // namespace velnor::printer_app
