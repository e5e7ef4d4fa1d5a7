// The Linux text device. Until a renderer is built in, no printer driver is installed under
// the library's device names, so every device context request fails.
#ifndef VELNOR_PLATFORM_POSIX_POSIX_TEXT_DEVICE_H_
#define VELNOR_PLATFORM_POSIX_POSIX_TEXT_DEVICE_H_

#include "platform/platform.h"

namespace velnor::platform::posix {

class PosixTextDevice : public TextDevice {
 public:
  GdiObject create_font(const FontRequest& /*request*/) override { return 0; }
  GdiObject stock_system_font() override { return 0; }
  DeviceContext create_dc(const char* /*device*/) override { return 0; }
  DeviceContext create_compatible_dc(DeviceContext /*dc*/) override { return 0; }
  GdiObject select_object(DeviceContext /*dc*/, GdiObject /*object*/) override { return 0; }
  bool text_extent(DeviceContext, const char*, int, int*, int*) override { return false; }
  GdiObject create_bitmap(int, int, unsigned, unsigned) override { return 0; }
  long set_bitmap_bits(GdiObject, std::uint32_t, const void*) override { return 0; }
  bool bitmap_size(GdiObject, int*, int*) override { return false; }
  bool text_out(DeviceContext, int, int, const char*, int) override { return false; }
  long get_bitmap_bits(GdiObject, std::uint32_t, void*) override { return 0; }
  bool delete_object(GdiObject) override { return false; }
  bool delete_dc(DeviceContext) override { return false; }
};

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_POSIX_TEXT_DEVICE_H_
