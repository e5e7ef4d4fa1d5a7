// The Windows text device: GDI fonts, printer and memory device contexts, monochrome bitmaps.
//
// The label printers' device names open their drivers' device contexts. When neither driver is
// installed (a generic raw queue), those names give a memory device context that stands for a
// 203-dpi printer instead (VELNOR_TEXT_DPI=300: a 300-dpi one): text is measured and drawn on
// it with the same sizes, origins and turns, sizes being taken in 203-dpi dots and drawn at the
// stand-in's resolution.
#ifndef VELNOR_PLATFORM_WIN32_WIN32_TEXT_DEVICE_H_
#define VELNOR_PLATFORM_WIN32_WIN32_TEXT_DEVICE_H_

#include <utility>
#include <vector>

#include "platform/platform.h"

namespace velnor::platform::win32 {

class Win32TextDevice : public TextDevice {
 public:
  static constexpr const char* kDeviceNames[] = {"VELNOR M-4200", "VELNOR M-5300"};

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

 private:
  // A context of the stand-in at a resolution other than 203 dpi, with that resolution.
  struct ScaledContext {
    DeviceContext dc;
    int dpi;
  };
  // A font of create_font and its copy at a stand-in's resolution.
  struct ScaledFont {
    GdiObject font;
    int dpi;
    GdiObject scaled;
  };

  DeviceContext stand_in_dc(const char* device);
  int scaled_dpi(DeviceContext dc) const;
  GdiObject scaled_font(GdiObject font, int dpi);

  std::vector<ScaledContext> scaled_contexts_;
  std::vector<GdiObject> fonts_;  // made by create_font: only these are drawn scaled
  std::vector<ScaledFont> scaled_fonts_;
};

}  // namespace velnor::platform::win32

#endif  // VELNOR_PLATFORM_WIN32_WIN32_TEXT_DEVICE_H_
