// TrueType text as a graphic: the text is measured and drawn on the printer driver's text
// device into a one-bit bitmap, which goes to the printer as a stored graphic and is placed on
// the label.
#include <cstring>
#include <limits>

#include "platform/platform.h"
#include "port/failure_log.h"
#include "port/port_state.h"
#include "truetype/pcx.h"
#include "truetype/text_geometry.h"
#include "velnor.h"

namespace velnor::truetype {
namespace {

using platform::DeviceContext;
using platform::GdiObject;

constexpr const char* kDeviceNames[] = {"VELNOR M-4200", "VELNOR M-5300"};

// Everything one call takes from the text device and the allocator, released once on every
// path. Device contexts go before the objects selected into them, so that no font or bitmap is
// deleted while selected even when giving a context its previous object back failed.
class Resources {
 public:
  explicit Resources(platform::Platform& platform)
      : text_(platform.text), memory_(platform.memory) {}
  ~Resources() {
    restore();
    if (memory_dc != 0) text_.delete_dc(memory_dc);
    if (printer_dc != 0) text_.delete_dc(printer_dc);
    if (font != 0 && owns_font) text_.delete_object(font);
    memory_.release(pixels);
    if (bitmap != 0) text_.delete_object(bitmap);
  }
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  // Gives each context the object it had before ours was selected.
  void restore() {
    if (memory_dc != 0 && previous_memory_font != 0) {
      text_.select_object(memory_dc, previous_memory_font);
      previous_memory_font = 0;
    }
    if (memory_dc != 0 && previous_bitmap != 0) {
      text_.select_object(memory_dc, previous_bitmap);
      previous_bitmap = 0;
    }
    if (printer_dc != 0 && previous_printer_font != 0) {
      text_.select_object(printer_dc, previous_printer_font);
      previous_printer_font = 0;
    }
  }

  GdiObject font = 0;
  bool owns_font = false;  // the stock font is the system's
  DeviceContext printer_dc = 0;
  DeviceContext memory_dc = 0;
  GdiObject bitmap = 0;
  unsigned char* pixels = nullptr;
  GdiObject previous_printer_font = 0;
  GdiObject previous_bitmap = 0;
  GdiObject previous_memory_font = 0;

 private:
  platform::TextDevice& text_;
  platform::Memory& memory_;
};

int text_length(const char* text) {
  const std::size_t length = std::strlen(text);
  return length > static_cast<std::size_t>(std::numeric_limits<int>::max())
             ? std::numeric_limits<int>::max()
             : static_cast<int>(length);
}

}  // namespace
}  // namespace velnor::truetype

VLN_API int VLN_CALL VLN_DrawTextTrueTypeW(int x, int y, int font_height, int font_width,
                                           const char* face_name, int orientation, int weight,
                                           unsigned italic, unsigned underline, unsigned strikeout,
                                           const char* graphic_name, const char* text) {
  using namespace velnor;
  using namespace velnor::truetype;
  if (port::not_open()) return port::report(VLN_E_TRUETYPE_NOT_OPEN);
  if (text == nullptr) text = "";
  const int length = text_length(text);

  platform::Platform& platform = platform::platform();
  platform::TextDevice& device = platform.text;
  Resources taken(platform);

  const platform::FontRequest request{font_height,
                                      font_width,
                                      escapement_for(orientation),
                                      0,
                                      weight < 1 ? 400 : weight,
                                      italic,
                                      underline,
                                      strikeout,
                                      face_name};
  taken.font = device.create_font(request);
  taken.owns_font = taken.font != 0;
  if (taken.font == 0) taken.font = device.stock_system_font();

  for (const char* name : kDeviceNames) {
    taken.printer_dc = device.create_dc(name);
    if (taken.printer_dc != 0) break;
  }
  if (taken.printer_dc == 0) {
    port::store(VLN_E_TRUETYPE_NO_DEVICE);
    return VLN_E_TRUETYPE_NO_DEVICE;
  }

  taken.previous_printer_font = device.select_object(taken.printer_dc, taken.font);
  int cx = 0;
  int cy = 0;
  if (!device.text_extent(taken.printer_dc, text, length, &cx, &cy)) return 0;
  TextLayout layout;
  if (!layout_for(orientation, cx, cy, &layout)) return 0;  // nothing to draw

  taken.bitmap = device.create_bitmap(layout.width, layout.height, 1, 1);
  if (taken.bitmap == 0) return 0;
  taken.pixels = static_cast<unsigned char*>(platform.memory.allocate(layout.bytes));
  if (taken.pixels == nullptr) {
    port::store(VLN_E_TRUETYPE_NO_MEMORY);
    return VLN_E_TRUETYPE_NO_MEMORY;
  }
  std::memset(taken.pixels, 0xFF, layout.bytes);
  device.set_bitmap_bits(taken.bitmap, layout.bytes, taken.pixels);

  taken.memory_dc = device.create_compatible_dc(taken.printer_dc);
  if (taken.memory_dc == 0) return 0;

  // The description must never promise more lines or wider lines than the buffer holds.
  int width = 0;
  int height = 0;
  if (!device.bitmap_size(taken.bitmap, &width, &height) || width != layout.width ||
      height != layout.height) {
    return 0;
  }
  const BitmapDescription description{width, height, 1};

  taken.previous_bitmap = device.select_object(taken.memory_dc, taken.bitmap);
  taken.previous_memory_font = device.select_object(taken.memory_dc, taken.font);
  device.text_out(taken.memory_dc, layout.origin_x, layout.origin_y, text, length);
  device.get_bitmap_bits(taken.bitmap, layout.bytes, taken.pixels);

  const int result = PcxGraphicsDownloadBitmap(description, taken.pixels, graphic_name);
  port::store(result);
  taken.restore();
  if (result == 0) VLN_DrawPcxGraphics(x, y, graphic_name);
  return result;
}
