// Stand-in for the symbol drawing until it is built in: every symbol is refused, so barcode
// and PDF417 lines draw their outlined box with a diagnostic.
#ifndef VELNOR_PREVIEW_SYMBOLS_STUB_H_
#define VELNOR_PREVIEW_SYMBOLS_STUB_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::preview {

struct SymbolImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};
struct SymbolResult {
  bool ok = false;
  SymbolImage image;
  std::string error;
};
using TextRenderer = std::function<SymbolImage(std::string_view text)>;
inline SymbolResult draw_barcode(std::string_view, int, int, int, bool, std::string_view, int,
                                 const TextRenderer&) {
  return {false, {}, "barcode drawing is not built in"};
}
struct Pdf417Params {
  int width = 0, height = 0, security = 0, compression = 0, module_width = 2, row_height = 6,
      max_rows = 0, max_columns = 0;
  bool truncated = false;
};
inline SymbolResult draw_pdf417(const Pdf417Params&, std::string_view) {
  return {false, {}, "PDF417 drawing is not built in"};
}

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_SYMBOLS_STUB_H_
