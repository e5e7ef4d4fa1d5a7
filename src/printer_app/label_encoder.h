// One label's raster as the printer's commands: label size and gap, speed and darkness, the
// bitmap as raw-bitmap commands in bands of rows, and the print line. Blank rows are not sent,
// and no band starts with an ASCII digit, which the printer would read as part of the band's
// row count.
#ifndef VELNOR_PRINTER_APP_LABEL_ENCODER_H_
#define VELNOR_PRINTER_APP_LABEL_ENCODER_H_

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "port/command_frame.h"
#include "port/port_state.h"

namespace velnor::printer_app {

struct LabelSetup {
  int width = 0;        // dots across, 1..32767
  int height = 0;       // rows, 1..32767
  int gap = 24;         // dots between labels, 16..240
  int speed = 3;        // the printer's speed setting
  int darkness = 8;     // the printer's darkness setting, 0..15
  unsigned copies = 1;  // 1..65535
};

class LabelEncoder {
 public:
  // Rows of one band at most: a band's command stays a few kilobytes on the widest label.
  static constexpr int kMaxBandRows = 64;

  // The commands are appended to out, which the caller drains whenever it likes.
  explicit LabelEncoder(std::string& out) : out_(out) {}

  // Starts a label: clears the printer's image and writes its size and settings.
  void start(const LabelSetup& setup);

  // Takes the next row: (width + 7) / 8 bytes, 1 = black, most significant bit leftmost. Bits
  // beyond the width are ignored; rows beyond the height are dropped.
  void add_row(const unsigned char* row);

  // Sends what is left of the bitmap and the print line.
  void finish();

  int rows_seen() const { return row_; }

 private:
  void flush_band();
  void put(const port::Outcome& outcome);
  void band_command(int x_byte, int y, int width, int rows, const unsigned char* first,
                    std::size_t stride);

  std::string& out_;
  LabelSetup setup_;
  int row_bytes_ = 0;
  int row_ = 0;         // rows taken so far
  int band_start_ = 0;  // first row of the band being gathered
  int band_rows_ = 0;
  std::vector<unsigned char> band_;  // the band in the printer's polarity: 0 = black
  std::array<char, port::kBufferSize> text_{};
};

}  // namespace velnor::printer_app

#endif  // VELNOR_PRINTER_APP_LABEL_ENCODER_H_
