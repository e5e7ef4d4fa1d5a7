#include "printer_app/label_encoder.h"

#include <algorithm>

#include "commands/label_setup.h"
#include "commands/raw_bitmap.h"

namespace velnor::printer_app {

namespace {

bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

constexpr unsigned char kWhite = 0xFF;  // eight white dots in the printer's polarity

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
  band_.assign(static_cast<std::size_t>(row_bytes_) * kMaxBandRows, kWhite);
  tail_.assign(kMaxBandRows, kWhite);
  port::CommandText text(text_.data());
  // The image buffer is cleared as a spool file starts. The reference point and the direction
  // are written every time: the printer keeps them from the job before.
  out_.append("N\r\n");
  put(commands::label_width_text(text, setup.width));
  put(commands::label_height_text(text, static_cast<unsigned>(setup.height),
                                  static_cast<unsigned>(setup.gap)));
  put(commands::origin_text(text, setup.origin_x, setup.origin_y));
  put(commands::direction_text(text, setup.direction));
  put(commands::print_speed_text(text, setup.speed));
  put(commands::darkness_text(text, setup.darkness));
  if (setup.cut_every != 0) put(commands::cut_text(text, setup.cut_every));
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

void LabelEncoder::band_command(int x, int y, int bytes, int rows, unsigned char* first,
                                std::size_t stride) {
  if (is_digit(*first)) {
    // A digit's leftmost dot is black (its top bit is 0): that dot goes alone in a band of one
    // byte, 0x7F, and the band proper starts with the dot white, 0x80 higher, which is no
    // digit. Dots the printer already holds stay black under white bits.
    unsigned char lead = 0x7F;
    band_command(x, y, 1, 1, &lead, 1);
    *first = static_cast<unsigned char>(*first | 0x80);
  }
  port::CommandText text(text_.data());
  put(commands::raw_bitmap_header(text, x, y, bytes, rows));
  for (int r = 0; r < rows; ++r) {
    out_.append(reinterpret_cast<const char*>(first + r * stride), static_cast<std::size_t>(bytes));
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
      if (row[i] != kWhite) {
        left = std::min(left, i);
        right = std::max(right, i);
      }
    }
  }
  if (right < left) {  // no dot: the rows were blank after all
    band_rows_ = 0;
    return;
  }
  // A width that is not whole bytes ends in a byte the label only partly holds: a band with a
  // dot there would reach past the edge. Its last eight dots go in a band of one byte that ends
  // at the edge, and the band proper stops at the last whole byte.
  const int whole = setup_.width / 8;
  const int shift = setup_.width % 8;
  bool tail = false;
  if (right >= whole && shift != 0 && whole > 0) {
    for (int r = 0; r < band_rows_; ++r) {
      const unsigned char* row = band_.data() + r * stride;
      tail_[r] =
          static_cast<unsigned char>((row[whole - 1] << shift) | (row[whole] >> (8 - shift)));
    }
    right = whole - 1;
    tail = true;
  }
  if (left <= right) {
    band_command(left * 8, band_start_, right - left + 1, band_rows_, band_.data() + left, stride);
  }
  if (tail) band_command(setup_.width - 8, band_start_, 1, band_rows_, tail_.data(), 1);
  std::fill(band_.begin(), band_.end(), kWhite);
  band_rows_ = 0;
}

void LabelEncoder::finish() {
  flush_band();
  port::CommandText text(text_.data());
  put(commands::print_label_text(text, 1, setup_.copies));
}

}  // namespace velnor::printer_app
