// Device discovery without an avahi daemon: PAPPL 1.3.1's network device listing aborts the
// process inside avahi when no daemon runs (the "devices" sub-command, the web page that adds a
// printer), while printing itself needs no daemon. These keep both paths away from it.
#ifndef VELNOR_PRINTER_APP_AVAHI_GUARD_H_
#define VELNOR_PRINTER_APP_AVAHI_GUARD_H_

#include <pappl/pappl.h>

namespace velnor::printer_app {

// True when an avahi daemon answers on its socket.
bool avahi_running();

// The "devices" sub-command without DNS-SD discovery: USB and the other local kinds, one URI a
// line (with its description and device ID under it when verbose). Returns the exit status.
int list_devices_without_dns_sd(bool verbose);

// Without a daemon, the add-printer page becomes one that says how to add a printer by its
// URI; with one, PAPPL's own page stays. Call before the system runs.
void guard_add_printer_page(pappl_system_t* system);

}  // namespace velnor::printer_app

#endif  // VELNOR_PRINTER_APP_AVAHI_GUARD_H_
