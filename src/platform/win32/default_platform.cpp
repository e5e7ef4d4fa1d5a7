// The Windows platform: kernel32 files, winspool, GDI, SetCommState, MessageBoxA, malloc.
#include <windows.h>

#include "platform/malloc_memory.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_host.h"
#include "platform/win32/win32_serial_line.h"
#include "platform/win32/win32_spooler.h"
#include "platform/win32/win32_text_device.h"

namespace velnor::platform {
namespace win32 {
namespace {

// No owner window, no caption (the system's "Error"), one OK button: the call waits for it.
class Win32MessageBoxes : public MessageBoxes {
 public:
  void show(int /*box*/, const MessageText& text) override {
    ::MessageBoxA(nullptr, text.gbk, nullptr, 0);
  }
};

}  // namespace
}  // namespace win32

Platform& default_platform() {
  // Never destroyed: the library may be unloaded at process exit while a host still calls in.
  static Platform* const instance = [] {
    auto* files = new win32::Win32Files;
    auto* spooler = new win32::Win32Spooler;
    auto* text = new win32::Win32TextDevice;
    auto* serial = new win32::Win32SerialLine;
    auto* boxes = new win32::Win32MessageBoxes;
    auto* memory = new MallocMemory;
    auto* host = new win32::Win32Host;
    return new Platform{*files, *spooler, *text, *serial, *boxes, *memory, *host};
  }();
  return *instance;
}

}  // namespace velnor::platform
