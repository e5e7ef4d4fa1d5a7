// PNG jobs decoded here and handed to PAPPL's image path (scaling, placement, copies): PAPPL's
// own PNG reader expands 1-bit gray to samples of 0 and 1 instead of 0 and 255, which prints a
// one-bit label nearly all black.
#ifndef VELNOR_PRINTER_APP_PNG_FILTER_H_
#define VELNOR_PRINTER_APP_PNG_FILTER_H_

#include <pappl/pappl.h>

#include <cstddef>

namespace velnor::printer_app {

// The resolution a PNG's pHYs chunk gives, in dots per inch, or 0 when the bytes (the start of
// the file) hold none before the image data.
int png_resolution(const unsigned char* data, std::size_t size);

// The MIME filter from image/png to the printer's format.
bool png_filter(pappl_job_t* job, pappl_device_t* device, void* context);

}  // namespace velnor::printer_app

#endif  // VELNOR_PRINTER_APP_PNG_FILTER_H_
