// Decoding the one-bit PCX files that the printer stores as graphics.
#ifndef VELNOR_PREVIEW_PCX_DECODE_H_
#define VELNOR_PREVIEW_PCX_DECODE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "preview/bitmap.h"

namespace velnor::preview {

// Expands a packed row of width dots, most significant bit leftmost and a 0 bit black, into
// one byte a dot (1 = black).
void unpack_row(const std::uint8_t* packed, int width, std::uint8_t* dots);

// Decodes a run-length encoded one-plane one-bit PCX file; a 0 bit is a black dot. Images of
// more than max_dots dots are refused. False with the reason in *error for anything else.
bool decode_pcx(std::string_view file, std::size_t max_dots, Bitmap* image, std::string* error);

}  // namespace velnor::preview

#endif  // VELNOR_PREVIEW_PCX_DECODE_H_
