// The Windows text device: GDI fonts, printer and memory device contexts, monochrome bitmaps.
#ifndef VELNOR_PLATFORM_WIN32_WIN32_TEXT_DEVICE_H_
#define VELNOR_PLATFORM_WIN32_WIN32_TEXT_DEVICE_H_

#include "platform/platform.h"

namespace velnor::platform::win32 {

class Win32TextDevice : public TextDevice {
 public:
  GdiObject create_font(const FontRequest& request) override;
  GdiObject stock_system_font() override;
  DeviceContext create_dc(const char* device) override;
  DeviceContext create_compatible_dc(DeviceContext dc) override;
  GdiObject select_object(DeviceContext dc, GdiObject object) override;
  bool text_extent(DeviceContext dc, const char* text, int length, int* cx, int* cy) override;
  GdiObject create_bitmap(int width, int height, unsigned planes, unsigned bits_per_pixel) override;
  long set_bitmap_bits(GdiObject bitmap, std::uint32_t size, const void* bits) override;
  bool bitmap_size(GdiObject bitmap, int* width, int* height) override;
  bool text_out(DeviceContext dc, int x, int y, const char* text, int length) override;
  long get_bitmap_bits(GdiObject bitmap, std::uint32_t size, void* bits) override;
  bool delete_object(GdiObject object) override;
  bool delete_dc(DeviceContext dc) override;
};

}  // namespace velnor::platform::win32

#endif  // VELNOR_PLATFORM_WIN32_WIN32_TEXT_DEVICE_H_
