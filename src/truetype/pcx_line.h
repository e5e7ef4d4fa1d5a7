// The run-length encoding of one PCX line into a buffer of bounded size.
#ifndef VELNOR_TRUETYPE_PCX_LINE_H_
#define VELNOR_TRUETYPE_PCX_LINE_H_

#include <cstddef>

namespace velnor::truetype {

// Encodes length bytes of source into destination, which holds capacity bytes. Returns the
// count written, or -1 when the encoding needs more than capacity bytes (destination may then
// hold part of it; nothing is written past capacity). A length of 0 writes nothing.
std::ptrdiff_t encode_pcx_line(unsigned char* destination, std::size_t capacity,
                               const unsigned char* source, std::size_t length);

}  // namespace velnor::truetype

#endif  // VELNOR_TRUETYPE_PCX_LINE_H_
