#include "platform/win32/win32_text_device.h"

#include <windows.h>

namespace velnor::platform::win32 {
namespace {

HDC to_dc(DeviceContext dc) { return reinterpret_cast<HDC>(dc); }
HGDIOBJ to_object(GdiObject object) { return reinterpret_cast<HGDIOBJ>(object); }
HBITMAP to_bitmap(GdiObject bitmap) { return reinterpret_cast<HBITMAP>(bitmap); }
GdiObject from_object(HGDIOBJ object) { return reinterpret_cast<GdiObject>(object); }

}  // namespace

GdiObject Win32TextDevice::create_font(const FontRequest& request) {
  return from_object(::CreateFontA(
      request.height, request.width, request.escapement, request.orientation, request.weight,
      request.italic, request.underline, request.strikeout, DEFAULT_CHARSET, OUT_TT_PRECIS,
      CLIP_CHARACTER_PRECIS, PROOF_QUALITY, DEFAULT_PITCH | FF_DONTCARE, request.face_name));
}

GdiObject Win32TextDevice::stock_system_font() {
  return from_object(::GetStockObject(SYSTEM_FONT));
}

DeviceContext Win32TextDevice::create_dc(const char* device) {
  return reinterpret_cast<DeviceContext>(::CreateDCA(device, device, nullptr, nullptr));
}

DeviceContext Win32TextDevice::create_compatible_dc(DeviceContext dc) {
  return reinterpret_cast<DeviceContext>(::CreateCompatibleDC(to_dc(dc)));
}

GdiObject Win32TextDevice::select_object(DeviceContext dc, GdiObject object) {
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
  return ::DeleteObject(to_object(object)) != 0;
}

bool Win32TextDevice::delete_dc(DeviceContext dc) { return ::DeleteDC(to_dc(dc)) != 0; }

}  // namespace velnor::platform::win32
