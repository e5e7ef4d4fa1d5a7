#include "printer_app/test_page.h"

#include <algorithm>
#include <array>
#include <vector>

#include "commands/fields.h"
#include "port/command_frame.h"

namespace velnor::printer_app {

namespace {

// Resident font 3's rows and a line's pitch; the box's thickness and the space inside it.
constexpr int kFont = 3;
constexpr int kLinePitch = 30;
constexpr int kBorder = 4;
constexpr int kInset = 16;
constexpr int kBarcodeHeight = 80;
constexpr std::size_t kShownChars = 40;

// Printable ASCII without the quote and the backslash, cut to what the line has room for.
std::string shown(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (out.size() == kShownChars) break;
    out += c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? c : '?';
  }
  return out;
}

}  // namespace

std::string test_page_job(const LabelSetup& setup, const std::string& name, int dpi,
                          const std::string& media) {
  std::string out;
  LabelEncoder encoder(out);
  encoder.start(setup);
  std::array<char, port::kBufferSize> buffer{};
  port::CommandText text(buffer.data());
  auto line = [&](const port::Outcome& outcome) {
    if (!outcome.refused() && !outcome.is_too_long()) out.append(buffer.data(), text.length());
  };
  line(text.format("X0,0,%d,%d,%d\r\n", kBorder, setup.width, setup.height));
  const std::vector<std::string> lines = {
      "VELNOR TEST PAGE",
      shown(name),
      std::to_string(dpi) + " dpi, " + std::to_string(setup.width) + "x" +
          std::to_string(setup.height) + " dots",
      shown(media),
      "darkness " + std::to_string(setup.darkness) + ", speed " + std::to_string(setup.speed),
  };
  // As many lines as leave room for the barcode below them.
  const int room = setup.height - 2 * kInset - kBarcodeHeight;
  const int shown_lines = std::clamp(room / kLinePitch, 0, static_cast<int>(lines.size()));
  commands::FieldBuffer field;
  int y = kInset;
  for (int i = 0; i < shown_lines; ++i, y += kLinePitch) {
    const char* quoted = commands::quoted_field(lines[i].c_str(), field);
    if (quoted == nullptr) continue;
    text.format("T%d,%d,0,%d,1,1,N,", kInset, y, kFont);
    text.add(quoted);
    line(port::Outcome::append());
  }
  const char* data = commands::quoted_field(kTestPageBarcode, field);
  text.format("B%d,%d,0,1,2,4,%d,N,", kInset, y,
              std::min(kBarcodeHeight, setup.height - y - kInset));
  text.add(data);
  line(port::Outcome::append());
  encoder.finish();
  return out;
}

}  // namespace velnor::printer_app
