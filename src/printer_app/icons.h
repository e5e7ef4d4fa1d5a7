// The printer's icons (48, 128 and 512 dots square, as PAPPL lists them): a label printer with
// a barcode label coming out of it, drawn once as PNG in memory.
#ifndef VELNOR_PRINTER_APP_ICONS_H_
#define VELNOR_PRINTER_APP_ICONS_H_

#include <pappl/pappl.h>

#include <string>

namespace velnor::printer_app {

// The PNG of the icon side × side dots; empty when it cannot be encoded.
std::string icon_png(int side);

// Points the driver data's three icons at PNGs that live as long as the process.
void set_icons(pappl_pr_driver_data_t& data);

}  // namespace velnor::printer_app

#endif  // VELNOR_PRINTER_APP_ICONS_H_
