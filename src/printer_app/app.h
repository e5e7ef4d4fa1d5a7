// The printer application: PAPPL's main loop and sub-commands (server, add, delete, printers,
// submit, status, drivers, ...) over a system that listens on loopback unless told otherwise
// and keeps its state in its spool directory; administered only by root, its own user and the
// administrative group (access.h).
#ifndef VELNOR_PRINTER_APP_APP_H_
#define VELNOR_PRINTER_APP_APP_H_

namespace velnor::printer_app {

int run(int argc, char* argv[]);

}  // namespace velnor::printer_app

#endif  // VELNOR_PRINTER_APP_APP_H_
