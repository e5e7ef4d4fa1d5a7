// Who may do what in the printer application. Being local makes no one an administrator:
// administration (Create-Printer, Delete-Printer, Set-*-Attributes, pausing and enabling
// printers, the web interface's changes) takes root, the server's own user or a member of the
// administrative group, known by peer credentials on the control socket and by a password
// checked by the PAM service over TCP. Job operations act on the requester's own jobs only
// unless an administrator asks. file: devices write only below one configured directory.
#ifndef VELNOR_PRINTER_APP_ACCESS_H_
#define VELNOR_PRINTER_APP_ACCESS_H_

#include <pappl/pappl.h>

#include <string>

namespace velnor::printer_app {

struct AccessSettings {
  std::string admin_group = "lpadmin";  // never empty
  std::string auth_service;             // PAM service for passwords over TCP; empty for none
  std::string file_directory;           // where file: devices may write; empty for nowhere
};

// The settings the callbacks read; set once, before the system runs.
AccessSettings& access_settings();

// Puts the confined file device in place of PAPPL's; before any device is looked up.
void register_file_device();

// Makes the system ask access_authorize for every client.
void install_access(pappl_system_t* system);

// Whether a listen-hostname value keeps the server on this machine (loopback or a path).
bool is_loopback_listener(const char* name);

// The path below the file directory that a file: URI names, or empty with why in *why.
std::string file_device_path(const std::string& directory, const char* uri, std::string* why);

}  // namespace velnor::printer_app

#endif  // VELNOR_PRINTER_APP_ACCESS_H_
