// The PCX encoder and the transfer of a one-bit bitmap to the printer as a stored graphic.
#ifndef VELNOR_TRUETYPE_PCX_H_
#define VELNOR_TRUETYPE_PCX_H_

#include <cstdint>

namespace velnor::truetype {

// A one-bit bitmap: lines top first, width / 8 bytes each, most significant bit leftmost,
// 1 white, 0 black.
struct BitmapDescription {
  std::int32_t width;
  std::int32_t height;
  std::uint16_t bits_per_pixel;
};

// Run-length encodes one line of length bytes (at least 1) into destination, which holds at
// least 2 × length bytes. Returns the count of bytes written.
int PcxEncodeLine(unsigned char* destination, const unsigned char* source, int length);

// Writes the bitmap as the temporary PCX file "velnor.pcx" in the current directory, deletes
// any stored graphic of that name, downloads the file under name and deletes the file.
// Returns 0 or a negative code; stores it in the last-error cell (0 included) except
// VLN_E_PCX_NOT_OPEN. Codes: VLN_E_PCX_NOT_OPEN port not open; VLN_E_PCX_NO_LINE_BYTES no line
// bytes to encode (width below 8) or null pixels with lines to read, nothing created;
// VLN_E_PCX_NO_HEADER_MEMORY / VLN_E_PCX_NO_LINE_MEMORY no memory for the header / line buffer;
// VLN_E_PCX_TEMPORARY_FAILED the temporary file cannot be created (also for a current directory too
// long for it), written or closed; VLN_E_PCX_LINE_TOO_LONG an encoded line exceeds the 1024-byte
// line buffer; else the download's code. The temporary file is deleted on every path.
int PcxGraphicsDownloadBitmap(const BitmapDescription& description, const unsigned char* pixels,
                              const char* name);

}  // namespace velnor::truetype

#endif  // VELNOR_TRUETYPE_PCX_H_
