// The printer's test page as a job in its own command language: a box at the label's edges, the
// printer's name, resolution, media, darkness and speed in a resident font, and a Code 128
// barcode, laid out to fit the label.
#ifndef VELNOR_PRINTER_APP_TEST_PAGE_H_
#define VELNOR_PRINTER_APP_TEST_PAGE_H_

#include <string>

#include "printer_app/label_encoder.h"

namespace velnor::printer_app {

// What the barcode of every test page holds.
inline constexpr const char* kTestPageBarcode = "VELNOR-TEST";

// The job for a label of setup's size and settings; name and media are shown as given, with
// the characters a quoted field cannot hold replaced by '?'.
std::string test_page_job(const LabelSetup& setup, const std::string& name, int dpi,
                          const std::string& media);

}  // namespace velnor::printer_app

#endif  // VELNOR_PRINTER_APP_TEST_PAGE_H_
