// The page's files, compiled into the program from web/.
#ifndef VELNOR_VIRTUAL_PRINTER_WEB_ASSETS_H_
#define VELNOR_VIRTUAL_PRINTER_WEB_ASSETS_H_

#include <cstddef>

namespace velnor::virtual_printer {

struct WebAsset {
  const char* path;  // as requested, e.g. "/app.js"
  const char* content_type;
  const unsigned char* data;
  std::size_t size;
};

extern const WebAsset kWebAssets[];
extern const std::size_t kWebAssetCount;

}  // namespace velnor::virtual_printer

#endif  // VELNOR_VIRTUAL_PRINTER_WEB_ASSETS_H_
