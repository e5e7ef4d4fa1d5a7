#include "printer_app/app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "printer_app/access.h"
#include "printer_app/avahi_guard.h"
#include "printer_app/driver.h"
#include "printer_app/png_filter.h"

namespace velnor::printer_app {

namespace {

constexpr const char* kName = "velnor-printer-app";
constexpr const char* kVersion = "2.0.0.1";
constexpr const char* kFooter = "velnor printer application";

// Owns the text that the save callback's data pointer refers to. Changing state_file after
// create_system has registered it would leave PAPPL with a dangling pointer.
struct AppContext {
  std::string state_file;
};

AppContext& context() {
  static AppContext* app = new AppContext();  // outlives the system, which is never freed first
  return *app;
}

// Creates the path one level at a time, accepting levels that exist. The search starts at index 1
// so that a leading slash does not yield an empty first part: "/a/b" makes "/a", then "/a/b". On
// failure errno still describes the mkdir that failed, and the caller prints it.
bool make_directories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// The spool and state directory: -o spool-directory, else $XDG_STATE_HOME (or
// ~/.local/state)/velnor-printer-app, else one in the temporary directory. Never one that
// needs root.
std::string spool_directory(const char* option) {
  // An empty option or variable counts as unset and falls through to the next choice.
  if (option != nullptr && *option) return option;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state) {
    return std::string(state) + "/" + kName;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home) {
    return std::string(home) + "/.local/state/" + kName;
  }
  // The user ID keeps the directories of different users apart in a shared temporary directory.
  return std::string(papplGetTempDir()) + "/" + kName + std::to_string(getuid());
}

// Applies a comma-separated list from left to right on top of the defaults, multi-queue and web
// interface. "none" drops everything gathered so far, so "web-log,none,raw-socket" leaves just the
// raw socket. Unknown names are ignored.
pappl_soptions_t server_options(const char* value) {
  pappl_soptions_t options = PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE;
  struct Name {
    const char* name;
    pappl_soptions_t bit;
    bool set;
  };
  // set says whether the name switches its bit on or off. "no-tls" sets a bit because PAPPL's flag
  // itself means "no TLS", while "no-web-interface" clears one.
  static const Name kNames[] = {
      {"dnssd-host", PAPPL_SOPTIONS_DNSSD_HOST, true},
      {"no-multi-queue", PAPPL_SOPTIONS_MULTI_QUEUE, false},
      {"raw-socket", PAPPL_SOPTIONS_RAW_SOCKET, true},
      {"usb-printer", PAPPL_SOPTIONS_USB_PRINTER, true},
      {"no-web-interface", PAPPL_SOPTIONS_WEB_INTERFACE, false},
      {"web-log", PAPPL_SOPTIONS_WEB_LOG, true},
      {"web-network", PAPPL_SOPTIONS_WEB_NETWORK, true},
      {"web-remote", PAPPL_SOPTIONS_WEB_REMOTE, true},
      {"web-security", PAPPL_SOPTIONS_WEB_SECURITY, true},
      {"no-tls", PAPPL_SOPTIONS_NO_TLS, true},
  };
  std::string list = value != nullptr ? value : "";
  // An empty list makes one pass with an empty item, which matches nothing; start then moves past
  // the end and the loop stops.
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    if (item == "none") options = PAPPL_SOPTIONS_NONE;
    for (const Name& name : kNames) {
      if (item == name.name) {
        options = name.set ? options | name.bit : options & ~name.bit;
      }
    }
    start = end + 1;
  }
  return options;
}

// A missing or unknown level gives warnings, and so does "warn", which has no test of its own.
pappl_loglevel_t log_level(const char* value) {
  if (value == nullptr) return PAPPL_LOGLEVEL_WARN;
  const std::string level = value;
  if (level == "fatal") return PAPPL_LOGLEVEL_FATAL;
  if (level == "error") return PAPPL_LOGLEVEL_ERROR;
  if (level == "info") return PAPPL_LOGLEVEL_INFO;
  if (level == "debug") return PAPPL_LOGLEVEL_DEBUG;
  return PAPPL_LOGLEVEL_WARN;
}

bool save_state(pappl_system_t* system, void* data) {
  return papplSystemSaveState(system, static_cast<const char*>(data));
}

pappl_system_t* create_system(int num_options, cups_option_t* options, void*) {
  auto option = [&](const char* name) { return cupsGetOption(name, num_options, options); };
  int port = 0;
  if (const char* value = option("server-port")) {
    char* end = nullptr;
    const long parsed = std::strtol(value, &end, 10);
    if (end == value || *end || parsed < 0 || parsed > 65535) {
      std::fprintf(stderr, "%s: Bad 'server-port' value.\n", kName);
      return nullptr;
    }
    port = static_cast<int>(parsed);
  }
  // Administration: the group, the password service over TCP, where file: devices write.
  AccessSettings& access = access_settings();
  // Never none: PAPPL would then ask for no group at all, which reads as printing.
  if (const char* group = option("admin-group"); group != nullptr && *group) {
    access.admin_group = group;
  }
  if (const char* service = option("auth-service");
      service != nullptr && *service && std::strcmp(service, "none") != 0) {
    access.auth_service = service;
  }
  if (const char* files = option("file-directory"); files != nullptr && *files) {
    char resolved[PATH_MAX];
    struct stat info {};
    if (realpath(files, resolved) == nullptr || stat(resolved, &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
      std::fprintf(stderr, "%s: 'file-directory' must name a directory: %s\n", kName, files);
      return nullptr;
    }
    access.file_directory = resolved;
  }
  // Beyond loopback every change must ask for a password, which takes a PAM service.
  const char* listen = option("listen-hostname");
  if (!option("private-server") && listen != nullptr && !is_loopback_listener(listen) &&
      access.auth_service.empty()) {
    std::fprintf(stderr,
                 "%s: listening on '%s' reaches other machines, which must give a password to "
                 "change anything: name a PAM service with -o auth-service=NAME (for example "
                 "-o auth-service=login, or a file of its own in /etc/pam.d), or listen on "
                 "loopback (-o listen-hostname=localhost).\n",
                 kName, listen);
    return nullptr;
  }
  const std::string directory = spool_directory(option("spool-directory"));
  if (!make_directories(directory)) {
    std::fprintf(stderr, "%s: Unable to create '%s': %s\n", kName, directory.c_str(),
                 std::strerror(errno));
    return nullptr;
  }
  pappl_system_t* system = papplSystemCreate(
      server_options(option("server-options")), kName, port, "_print,_universal", directory.c_str(),
      option("log-file"), log_level(option("log-level")), option("auth-service"), false);
  if (system == nullptr) return nullptr;
  install_access(system);
  if (const char* host = option("server-hostname")) papplSystemSetHostName(system, host);
  if (!option("private-server")) {
    // Loopback unless another address is asked for; "*" listens on every address.
    if (!papplSystemAddListeners(system, listen != nullptr ? listen : "localhost")) {
      std::fprintf(stderr, "%s: Unable to listen on '%s'.\n", kName,
                   listen != nullptr ? listen : "localhost");
      papplSystemDelete(system);
      return nullptr;
    }
  }
  // Without a footer PAPPL's web pages dereference a null one.
  papplSystemSetFooterHTML(system, kFooter);
  guard_add_printer_page(system);
  papplSystemSetPrinterDrivers(system, driver_count(), drivers(), autoadd_callback, create_callback,
                               driver_callback, nullptr);
  papplSystemSetMIMECallback(system, mime_callback, nullptr);
  // Found before PAPPL's own PNG filter, which is registered for image/pwg-raster.
  papplSystemAddMIMEFilter(system, "image/png", kRawFormat, png_filter, nullptr);
  AppContext& app = context();
  app.state_file = directory + "/" + kName + ".state";
  papplSystemLoadState(system, app.state_file.c_str());
  papplSystemSetSaveCallback(system, save_state, const_cast<char*>(app.state_file.c_str()));
  return system;
}

}  // namespace

int run(int argc, char* argv[]) {
  register_file_device();
  if (argc >= 2 && std::strcmp(argv[1], "devices") == 0 && !avahi_running()) {
    bool verbose = false;
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      const std::string value = arg == "-o" && i + 1 < argc ? argv[i + 1] : arg.substr(2);
      if ((arg == "-o" || arg.rfind("-o", 0) == 0) && value.rfind("verbose", 0) == 0) {
        verbose = true;
      }
    }
    return list_devices_without_dns_sd(verbose);
  }
  return papplMainloop(argc, argv, kVersion, kFooter, driver_count(), drivers(), autoadd_callback,
                       driver_callback, nullptr, nullptr, create_system, nullptr, nullptr);
}

}  // namespace velnor::printer_app
