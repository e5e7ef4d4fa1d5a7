// A printer behind a Linux printer name: where a submitted document's bytes go. The spooler
// resolves a name to one of these and hands its address out as the printer handle.
#ifndef VELNOR_PLATFORM_POSIX_DESTINATION_H_
#define VELNOR_PLATFORM_POSIX_DESTINATION_H_

#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace velnor::platform::posix {

class Destination {
 public:
  virtual ~Destination() = default;
  // Each returns false when the printer refuses; the spooler maps that to the Win32 result.
  virtual bool start_doc(const DocInfo& doc) = 0;
  virtual bool start_page() { return true; }
  virtual bool write(const void* data, std::uint32_t count, std::uint32_t* written) = 0;
  virtual bool end_page() { return true; }
  virtual bool end_doc() = 0;
  // Drops a started document; releases whatever it took.
  virtual bool abort_doc() = 0;
  // Applies serial-line settings; only a serial device accepts them.
  virtual bool set_comm_state(const CommSettings& /*settings*/) { return false; }
};

// Resolves a printer name: "file:PATH" is a file printer, "socket://HOST[:PORT][?timeout=S]" a
// network printer on raw TCP, an absolute path a device printer, and any other name a CUPS
// queue. Returns null when the printer cannot be opened.
std::unique_ptr<Destination> open_destination(const char* name);

// The file printer: every document's bytes are appended to PATH.
std::unique_ptr<Destination> open_file_printer(const char* path);

// A network printer on raw TCP; address is HOST[:PORT][?timeout=SECONDS], PORT 9100 when left
// out. Null for an address that does not parse; nothing is connected before a document starts.
std::unique_ptr<Destination> open_socket_printer(const char* address);

// A device written raw, opened here; null when it cannot be opened. A tty also takes serial
// settings.
std::unique_ptr<Destination> open_device_printer(const char* path);

// A queue of the configured CUPS server; null when the server does not know it.
std::unique_ptr<Destination> open_cups_queue(const char* name);

}  // namespace velnor::platform::posix

#endif  // VELNOR_PLATFORM_POSIX_DESTINATION_H_
