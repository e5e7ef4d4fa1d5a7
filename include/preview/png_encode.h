// Labels as one-bit grey PNG files through libpng.
#ifndef VELNOR_PREVIEW_PNG_ENCODE_H_
#define VELNOR_PREVIEW_PNG_ENCODE_H_

#include <cstdint>
#include <vector>

#include "preview/records.h"

namespace velnor::preview {

// Encodes packed rows (1 = black) as a one-bit grey PNG (black 0, white 1). False when the
// encoder fails (or cannot allocate).
bool encode_png(int width, int height, int stride, const std::uint8_t* bits,
                std::vector<std::uint8_t>* png);
// The same for a printed label.
inline bool encode_png(const PrintedLabel& label, std::vector<std::uint8_t>* png) {
  return encode_png(label.width, label.height, label.stride, label.bits.data(), png);
}

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_PNG_ENCODE_H_
