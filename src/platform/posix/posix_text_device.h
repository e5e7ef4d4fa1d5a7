// The Linux text device: one built-in printer driver, installed under the two device names the
// library asks for, that measures and draws text like GDI on a 203-dpi printer's device context,
// with fonts found through fontconfig and rendered by FreeType one bit per pixel.
//
// What it keeps: fonts as CreateFontA was given them (made real on first use), monochrome
// bitmaps, and device contexts. A new context has the stock font selected, a new memory context
// also a 1 × 1 stock bitmap; stock objects are never deleted. As in GDI, an object still selected
// into a live context cannot be deleted, and a bitmap is selected into one memory context at most.
// Text can be drawn only into a memory context's bitmap; drawing on the printer context itself
// fails, as the device has no page to print on.
#ifndef VELNOR_PLATFORM_POSIX_POSIX_TEXT_DEVICE_H_
#define VELNOR_PLATFORM_POSIX_POSIX_TEXT_DEVICE_H_

#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/platform.h"
#include "platform/posix/font_library.h"
#include "platform/posix/mono_bitmap.h"
#include "platform/posix/raster_font.h"

namespace velnor::platform::posix {

class PosixTextDevice : public TextDevice {
 public:
  // The names under which the built-in driver is installed.
  static constexpr const char* kDeviceNames[] = {"VELNOR M-4200", "VELNOR M-5300"};
  // The largest bitmap side and size CreateBitmap accepts.
  static constexpr int kMaxBitmapSide = 32767;
  static constexpr std::size_t kMaxBitmapBytes = std::size_t{256} << 20;

  PosixTextDevice();
  ~PosixTextDevice() override;

  // The font a font object stands for, made real (tests and tools): null when none can be.
  const RasterFont* realize(GdiObject font) { return raster(font); }

  GdiObject create_font(const FontRequest& request) override;
  GdiObject stock_system_font() override { return kStockFont; }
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
  struct Font {
    FontShape shape;
    std::shared_ptr<RasterFont> raster;
    bool tried = false;  // made real once; a failure is not retried
  };
  struct Context {
    bool memory;
    GdiObject font;
    GdiObject bitmap;  // memory contexts only
  };

  static constexpr GdiObject kStockFont = 1;
  static constexpr GdiObject kStockBitmap = 2;

  RasterFont* raster(GdiObject font);
  bool selected_anywhere(GdiObject object) const;
  GdiObject next_handle() { return next_++; }

  // A host makes a font anew for every line of text: the fonts made real last are kept, with
  // their sizes and rendered glyphs, for the next font objects of the same shape.
  static constexpr std::size_t kKeptFonts = 8;

  // Declared first so that it outlives the fonts that use its faces.
  FontLibrary library_;
  std::list<std::shared_ptr<RasterFont>> kept_;  // the last used first
  std::unordered_map<GdiObject, Font> fonts_;
  std::unordered_map<GdiObject, MonoBitmap> bitmaps_;
  std::unordered_map<DeviceContext, Context> contexts_;
  GdiObject next_ = 0x100;
};

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_POSIX_TEXT_DEVICE_H_
