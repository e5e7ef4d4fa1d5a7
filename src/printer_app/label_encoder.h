// One label's raster as the printer's commands: label size and gap, reference point, print
// direction, speed and darkness, the cut interval, the bitmap as raw-bitmap commands in bands
// of rows, and the print line with the copies. Blank rows are not sent, no band reaches past the
// label's right edge, and no band starts with an ASCII digit, which the printer would read as
// part of the band's row count.
#ifndef VELNOR_PRINTER_APP_LABEL_ENCODER_H_
#define VELNOR_PRINTER_APP_LABEL_ENCODER_H_

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "port/command_frame.h"
#include "port/port_state.h"

namespace velnor::printer_app {

// Every field is the driver's to fill: none has a default of its own.
struct LabelSetup {
  int width;     // dots across, 1.. (the printer's own head width bounds it)
  int height;    // rows, commands::kMinLabelHeight..kMaxLabelHeight
  int gap;       // dots between labels, commands::kMinGap..kMaxGap
  int origin_x;  // the reference point, in dots
  int origin_y;
  char direction;      // 'T' top first, 'B' turned half a turn
  int speed;           // the printer's speed setting
  int darkness;        // the printer's darkness setting
  unsigned cut_every;  // 0: no cut command; else cut after every cut_every labels
  unsigned copies;     // commands::kMinPrintCount..kMaxPrintCount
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

 private:
  void flush_band();
  void put(const port::Outcome& outcome);
  // A band of bytes rows at dot x; its first byte is never sent as a digit.
  void band_command(int x, int y, int bytes, int rows, unsigned char* first, std::size_t stride);

  std::string& out_;
  LabelSetup setup_{};
  int row_bytes_ = 0;
  int row_ = 0;         // rows taken so far
  int band_start_ = 0;  // first row of the band being gathered
  int band_rows_ = 0;
  std::vector<unsigned char> band_;  // the band in the printer's polarity: 0 = black
  std::vector<unsigned char> tail_;  // the band's last eight dots, when they straddle two bytes
  std::array<char, port::kBufferSize> text_{};
};

}  // namespace velnor::printer_app

#endif  // VELNOR_PRINTER_APP_LABEL_ENCODER_H_
