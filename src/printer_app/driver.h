// The PAPPL driver of the label printers: one table of models (driver name, make and model,
// resolution), the label media users buy with the 4x6 in label loaded and the default, darkness,
// speed, label modes, offsets, print direction, gap and cut interval, the test page, and the
// job callbacks that turn each page into the printer's commands or pass a job in the printer's
// own language through.
#ifndef VELNOR_PRINTER_APP_DRIVER_H_
#define VELNOR_PRINTER_APP_DRIVER_H_

#include <pappl/pappl.h>

namespace velnor::printer_app {

// The document format of a job in the printer's command language.
inline constexpr const char* kRawFormat = "application/vnd.velnor-label";

// The drivers (one per model) for papplSystemSetPrinterDrivers.
pappl_pr_driver_t* drivers();
int driver_count();

// The driver callback: fills the driver data of the named driver.
bool driver_callback(pappl_system_t* system, const char* driver_name, const char* device_uri,
                     const char* device_id, pappl_pr_driver_data_t* data, ipp_t** attrs,
                     void* context);

// The driver for a device whose IEEE 1284 device ID names one of these printers, else null:
// the model whose resolution its MDL field gives ("... 300dpi"), else the first.
const char* autoadd_callback(const char* device_info, const char* device_uri, const char* device_id,
                             void* context);

// Gives every new printer its supply, the label roll.
void create_callback(pappl_printer_t* printer, void* context);

// The format of a document sent as application/octet-stream that PAPPL did not recognise: the
// printer's command language.
const char* mime_callback(const unsigned char* header, size_t size, void* context);

}  // namespace velnor::printer_app

#endif  // VELNOR_PRINTER_APP_DRIVER_H_
