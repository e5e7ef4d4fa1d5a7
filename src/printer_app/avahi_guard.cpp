/*
 * Probes for the avahi daemon and supplies replacements for the two PAPPL features that would need
 * it. avahi_running decides; the device list then leaves out network discovery, and the
 * add-printer page is replaced by instructions. Both replacements still use PAPPL for the listing
 * and the HTML.
 */
#include "printer_app/avahi_guard.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace velnor::printer_app {

namespace {

constexpr const char* kAvahiSocket = "/run/avahi-daemon/socket";

// verbose is a flag in pointer form: non-null asks for the details, and its text is not read.
bool print_device(const char* info, const char* uri, const char* id, void* verbose) {
  std::puts(uri);
  if (verbose != nullptr && info != nullptr) std::printf("    %s\n", info);
  if (verbose != nullptr && id != nullptr) std::printf("    %s\n", id);
  return false;  // go on listing
}

void print_error(const char* message, void*) { std::fprintf(stderr, "%s\n", message); }

bool add_printer_page(pappl_client_t* client, void*) {
  // The response header has to go out before any HTML; if that fails there is no page to write.
  if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0)) return false;
  papplClientHTMLHeader(client, "Add Printer", 0);
  papplClientHTMLPrintf(
      client,
      "<div class=\"content\"><div class=\"row\"><div class=\"col-12\">"
      "<h1 class=\"title\">Add Printer</h1>"
      "<p>Finding printers needs the avahi daemon, which is not running here. Add a printer "
      "by its address instead:</p>"
      "<pre>velnor-printer-app add -d NAME -v socket://HOST:9100 -m velnor-203dpi</pre>"
      "<p>(<code>usb://&hellip;</code> for a USB printer, <code>velnor-300dpi</code> for a "
      "300&nbsp;dpi one).</p></div></div></div>\n");
  papplClientHTMLFooter(client);
  return true;
}

}  // namespace

// Connects and closes again without sending anything. Failing to get a socket also counts as no
// daemon, which leads to the fallbacks.
bool avahi_running() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure starts zeroed and the last byte is left alone, so the path stays terminated.
  std::strncpy(address.sun_path, kAvahiSocket, sizeof address.sun_path - 1);
  const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return up;
}

int list_devices_without_dns_sd(bool verbose) {
  const pappl_devtype_t types = PAPPL_DEVTYPE_ALL & ~PAPPL_DEVTYPE_DNS_SD;
  // The result is dropped because print_device returns false for every device, so it could not
  // tell whether something was listed.
  papplDeviceList(types, print_device, verbose ? const_cast<char*>("verbose") : nullptr,
                  print_error, nullptr);
  return 0;
}

// The probe is made once, at the call; a daemon started later does not bring PAPPL's page back.
void guard_add_printer_page(pappl_system_t* system) {
  // PAPPL adds its own page when the system starts; the first resource of a path wins.
  if (!avahi_running()) {
    papplSystemAddResourceCallback(system, "/addprinter", "text/html", add_printer_page, nullptr);
  }
}

}  // namespace velnor::printer_app
