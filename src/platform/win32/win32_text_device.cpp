#include "platform/win32/win32_text_device.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/no_throw.h"

namespace velnor::platform::win32 {
namespace {

// The resolution that the sizes of a request are taken in on the stand-in device.
constexpr int kStandInDpi = 203;

HDC to_dc(DeviceContext dc) { return reinterpret_cast<HDC>(dc); }
HGDIOBJ to_object(GdiObject object) { return reinterpret_cast<HGDIOBJ>(object); }
HBITMAP to_bitmap(GdiObject bitmap) { return reinterpret_cast<HBITMAP>(bitmap); }
GdiObject from_object(HGDIOBJ object) { return reinterpret_cast<GdiObject>(object); }

// VELNOR_TEXT_DPI, read at each use: 300, or the default 203.
int stand_in_dpi() {
  // Room for seven characters: a longer value makes the call return the size it needs, at least 8,
  // which the length test rejects, so nothing but exactly 300 changes the resolution.
  char value[8];
  const DWORD length = ::GetEnvironmentVariableA("VELNOR_TEXT_DPI", value, sizeof value);
  return length > 0 && length < sizeof value && std::strcmp(value, "300") == 0 ? 300
                                                                               : kStandInDpi;
}

bool is_device_name(const char* device) {
  return device != nullptr &&
         std::any_of(std::begin(Win32TextDevice::kDeviceNames),
                     std::end(Win32TextDevice::kDeviceNames),
                     [&](const char* name) { return std::strcmp(name, device) == 0; });
}

}  // namespace

GdiObject Win32TextDevice::create_font(const FontRequest& request) {
  const GdiObject font = from_object(::CreateFontA(
      request.height, request.width, request.escapement, request.orientation, request.weight,
      request.italic, request.underline, request.strikeout, DEFAULT_CHARSET, OUT_TT_PRECIS,
      CLIP_CHARACTER_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE, request.face_name));
  if (font == 0) return 0;
  // A font that is not recorded would be drawn unscaled on a scaled context, so it is deleted and
  // the call fails.
  const bool kept = or_failure(false, [&] {
    fonts_.push_back(font);
    return true;
  });
  if (!kept) {
    ::DeleteObject(to_object(font));
    return 0;
  }
  return font;
}

GdiObject Win32TextDevice::stock_system_font() {
  // Not entered in fonts_, so it is selected as it is even on a scaled context.
  return from_object(::GetStockObject(SYSTEM_FONT));
}

DeviceContext Win32TextDevice::create_dc(const char* device) {
  const auto printer =
      reinterpret_cast<DeviceContext>(::CreateDCA(device, device, nullptr, nullptr));
  if (printer != 0 || !is_device_name(device)) return printer;
  return stand_in_dc(device);
}

DeviceContext Win32TextDevice::stand_in_dc(const char* device) {
  // Where the other label printer's driver is installed, it is the one to draw on.
  for (const char* name : kDeviceNames) {
    if (std::strcmp(name, device) == 0) continue;
    // Opened just to learn whether the driver is there: the 0 then makes create_dc fail for this
    // name, which leaves the caller to use the other one.
    if (HDC other = ::CreateDCA(name, name, nullptr, nullptr)) {
      ::DeleteDC(other);
      return 0;
    }
  }
  HDC memory = ::CreateCompatibleDC(nullptr);
  if (memory == nullptr) return 0;
  const auto dc = reinterpret_cast<DeviceContext>(memory);
  const int dpi = stand_in_dpi();
  // A 203-dpi context needs no entry: scaled_dpi gives 0 for it, and fonts then keep their size.
  if (dpi != kStandInDpi && !or_failure(false, [&] {
        scaled_contexts_.push_back({dc, dpi});
        return true;
      })) {
    ::DeleteDC(memory);
    return 0;
  }
  return dc;
}

DeviceContext Win32TextDevice::create_compatible_dc(DeviceContext dc) {
  const auto memory = reinterpret_cast<DeviceContext>(::CreateCompatibleDC(to_dc(dc)));
  // The new context takes over the resolution of dc, so fonts are scaled alike on both.
  const int dpi = scaled_dpi(dc);
  if (memory != 0 && dpi != 0 && !or_failure(false, [&] {
        scaled_contexts_.push_back({memory, dpi});
        return true;
      })) {
    ::DeleteDC(to_dc(memory));
    return 0;
  }
  return memory;
}

int Win32TextDevice::scaled_dpi(DeviceContext dc) const {
  for (const ScaledContext& context : scaled_contexts_) {
    if (context.dc == dc) return context.dpi;
  }
  return 0;
}

// The font drawn in place of font on a stand-in context at dpi: its height and width in
// 203-dpi dots taken to dpi, all else the same; 0 for a font that create_font did not make.
GdiObject Win32TextDevice::scaled_font(GdiObject font, int dpi) {
  if (std::find(fonts_.begin(), fonts_.end(), font) == fonts_.end()) return 0;
  // One copy is kept for each pair of font and resolution, so selecting the font again creates no
  // new GDI object.
  for (const ScaledFont& scaled : scaled_fonts_) {
    if (scaled.font == font && scaled.dpi == dpi) return scaled.scaled;
  }
  LOGFONTA description;
  if (::GetObjectA(to_object(font), sizeof description, &description) != sizeof description) {
    return 0;
  }
  // MulDiv rounds to the nearest: a height of 28 at 300 dpi gives 28 * 300 / 203 = 41.4, so 41.
  // The sign is kept, and a width of 0 stays 0, which leaves the width to GDI.
  description.lfHeight = ::MulDiv(description.lfHeight, dpi, kStandInDpi);
  description.lfWidth = ::MulDiv(description.lfWidth, dpi, kStandInDpi);
  const GdiObject scaled = from_object(::CreateFontIndirectA(&description));
  if (scaled == 0) return 0;
  if (!or_failure(false, [&] {
        scaled_fonts_.push_back({font, dpi, scaled});
        return true;
      })) {
    ::DeleteObject(to_object(scaled));
    return 0;
  }
  return scaled;
}

GdiObject Win32TextDevice::select_object(DeviceContext dc, GdiObject object) {
  if (const int dpi = scaled_dpi(dc)) {
    // Bitmaps and fonts not made by create_font have no copy and go in unchanged. So does a scaled
    // copy that the caller puts back after getting it as the previous object, which keeps it from
    // being scaled twice.
    if (const GdiObject scaled = scaled_font(object, dpi)) object = scaled;
  }
  HGDIOBJ previous = ::SelectObject(to_dc(dc), to_object(object));
  return previous == HGDI_ERROR ? 0 : from_object(previous);
}

bool Win32TextDevice::text_extent(DeviceContext dc, const char* text, int length, int* cx,
                                  int* cy) {
  SIZE size;
  if (::GetTextExtentPoint32A(to_dc(dc), text, length, &size) == 0) return false;
  *cx = size.cx;
  *cy = size.cy;
  return true;
}

GdiObject Win32TextDevice::create_bitmap(int width, int height, unsigned planes,
                                         unsigned bits_per_pixel) {
  // No bits are given, so the contents are undefined until they are set or drawn over.
  return from_object(::CreateBitmap(width, height, planes, bits_per_pixel, nullptr));
}

long Win32TextDevice::set_bitmap_bits(GdiObject bitmap, std::uint32_t size, const void* bits) {
  return ::SetBitmapBits(to_bitmap(bitmap), size, bits);
}

bool Win32TextDevice::bitmap_size(GdiObject bitmap, int* width, int* height) {
  BITMAP info;
  if (::GetObjectA(to_object(bitmap), sizeof info, &info) == 0) return false;
  *width = info.bmWidth;
  *height = info.bmHeight;
  return true;
}

bool Win32TextDevice::text_out(DeviceContext dc, int x, int y, const char* text, int length) {
  return ::TextOutA(to_dc(dc), x, y, text, length) != 0;
}

long Win32TextDevice::get_bitmap_bits(GdiObject bitmap, std::uint32_t size, void* bits) {
  return ::GetBitmapBits(to_bitmap(bitmap), static_cast<LONG>(size), bits);
}

bool Win32TextDevice::delete_object(GdiObject object) {
  // The scaled copies go with their font; the caller has selected it out of every context.
  for (const ScaledFont& scaled : scaled_fonts_) {
    if (scaled.font == object) ::DeleteObject(to_object(scaled.scaled));
  }
  // The entries must go with the object: Windows can give the same handle value to a later one,
  // which would then be taken for this font.
  scaled_fonts_.erase(std::remove_if(scaled_fonts_.begin(), scaled_fonts_.end(),
                                     [&](const ScaledFont& scaled) { return scaled.font == object; }),
                      scaled_fonts_.end());
  fonts_.erase(std::remove(fonts_.begin(), fonts_.end(), object), fonts_.end());
  return ::DeleteObject(to_object(object)) != 0;
}

bool Win32TextDevice::delete_dc(DeviceContext dc) {
  // A later context can get the same handle value and must not inherit this resolution.
  scaled_contexts_.erase(
      std::remove_if(scaled_contexts_.begin(), scaled_contexts_.end(),
                     [&](const ScaledContext& context) { return context.dc == dc; }),
      scaled_contexts_.end());
  return ::DeleteDC(to_dc(dc)) != 0;
}

}  // namespace velnor::platform::win32
