#include "printer_app/access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace velnor::printer_app {

namespace {

// ---- Who is asking ------------------------------------------------------------------------

struct Requester {
  std::string name;
  bool admin = false;
  bool anonymous = false;
};

bool lookup_user(const char* name, uid_t uid, std::string* found_name, uid_t* found_uid,
                 gid_t* found_gid) {
  struct passwd entry;
  struct passwd* result = nullptr;
  std::vector<char> buffer(16384);
  const int error = name != nullptr
                        ? getpwnam_r(name, &entry, buffer.data(), buffer.size(), &result)
                        : getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result);
  if (error != 0 || result == nullptr) return false;
  *found_name = entry.pw_name;
  *found_uid = entry.pw_uid;
  *found_gid = entry.pw_gid;
  return true;
}

// Whether the user is root, the server's own user or in the administrative group (by the
// user database, as login would give the groups).
bool is_admin(const std::string& user, uid_t uid, gid_t primary) {
  if (uid == 0 || uid == getuid()) return true;
  const std::string& group_name = access_settings().admin_group;
  struct group entry;
  struct group* result = nullptr;
  std::vector<char> buffer(16384);
  if (getgrnam_r(group_name.c_str(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
      result == nullptr) {
    return false;
  }
  const gid_t admin = entry.gr_gid;
  if (primary == admin) return true;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  while (getgrouplist(user.c_str(), primary, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
  }
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<std::size_t>(i)] == admin) return true;
  }
  return false;
}

struct PamAnswers {
  const char* user;
  const char* password;
};

int pam_conversation(int count, const struct pam_message** messages,
                     struct pam_response** responses, void* data) {
  const auto* answers = static_cast<const PamAnswers*>(data);
  auto* replies = static_cast<struct pam_response*>(
      std::calloc(static_cast<std::size_t>(count), sizeof(struct pam_response)));
  if (replies == nullptr) return PAM_CONV_ERR;
  for (int i = 0; i < count; ++i) {
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_ON) {
      replies[i].resp = strdup(answers->user);
    } else if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) {
      replies[i].resp = strdup(answers->password);
    }
  }
  *responses = replies;
  return PAM_SUCCESS;
}

bool pam_accepts(const std::string& user, const std::string& password, const char* host) {
  PamAnswers answers{user.c_str(), password.c_str()};
  const struct pam_conv conversation { pam_conversation, &answers };
  pam_handle_t* pam = nullptr;
  int status = pam_start(access_settings().auth_service.c_str(), user.c_str(), &conversation, &pam);
  if (status == PAM_SUCCESS) status = pam_set_item(pam, PAM_RHOST, host);
  if (status == PAM_SUCCESS) status = pam_authenticate(pam, PAM_SILENT);
  if (status == PAM_SUCCESS) status = pam_acct_mgmt(pam, PAM_SILENT);
  if (pam != nullptr) pam_end(pam, status);
  return status == PAM_SUCCESS;
}

std::string peer_address(http_t* http) {
  char address[256] = "";
  httpAddrString(httpGetAddress(http), address, sizeof address);
  return address;
}

// A TCP client of another machine without TLS: it gives no password and administers nothing.
bool remote_in_clear(http_t* http) {
  return httpAddrFamily(httpGetAddress(http)) != AF_LOCAL && !httpIsEncrypted(http) &&
         !httpAddrLocalhost(httpGetAddress(http));
}

// The requester, or an HTTP status that ends the request (a password that fails, or one
// that would cross the network in the clear).
http_status_t identify(pappl_client_t* client, Requester* who) {
  http_t* http = papplClientGetHTTP(client);
  uid_t uid = 0;
  gid_t gid = 0;
  if (httpAddrFamily(httpGetAddress(http)) == AF_LOCAL) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (getsockopt(httpGetFd(http), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
      return HTTP_STATUS_FORBIDDEN;
    }
    if (!lookup_user(nullptr, peer.uid, &who->name, &uid, &gid)) {
      who->name = "uid " + std::to_string(peer.uid);
      who->admin = peer.uid == 0 || peer.uid == getuid();
      return HTTP_STATUS_CONTINUE;
    }
    who->admin = is_admin(who->name, uid, gid);
    return HTTP_STATUS_CONTINUE;
  }
  const char* authorization = httpGetField(http, HTTP_FIELD_AUTHORIZATION);
  if (!access_settings().auth_service.empty() && authorization != nullptr && *authorization) {
    if (remote_in_clear(http)) return HTTP_STATUS_UPGRADE_REQUIRED;
    if (std::strncmp(authorization, "Basic ", 6) != 0) return HTTP_STATUS_UNAUTHORIZED;
    char decoded[512];
    int length = sizeof decoded;
    httpDecode64_2(decoded, &length, authorization + 6);
    const std::string pair(decoded, static_cast<std::size_t>(std::max(length, 0)));
    const std::size_t colon = pair.find(':');
    const std::string user = pair.substr(0, colon);
    const std::string address = peer_address(http);
    if (colon == std::string::npos || user.empty() ||
        !pam_accepts(user, pair.substr(colon + 1), address.c_str()) ||
        !lookup_user(user.c_str(), 0, &who->name, &uid, &gid)) {
      papplLogClient(client, PAPPL_LOGLEVEL_WARN, "Password of '%s' refused.", user.c_str());
      return HTTP_STATUS_UNAUTHORIZED;
    }
    who->admin = is_admin(who->name, uid, gid);
    return HTTP_STATUS_CONTINUE;
  }
  // Anyone may print without a password; the name such a client gives is its own word, so
  // its jobs carry the address too and never pass for a known user's.
  const char* claimed = nullptr;
  if (ipp_t* request = papplClientGetRequest(client)) {
    claimed =
        ippGetString(ippFindAttribute(request, "requesting-user-name", IPP_TAG_NAME), 0, nullptr);
  }
  who->name =
      std::string(claimed != nullptr && *claimed ? claimed : "guest") + "@" + peer_address(http);
  who->anonymous = true;
  return HTTP_STATUS_CONTINUE;
}

// Operations PAPPL 1.3.1 lets anyone who may print do, which change the printer for all.
bool administers_printer(ipp_op_t op) {
  return op == IPP_OP_ENABLE_PRINTER || op == IPP_OP_DISABLE_PRINTER ||
         op == IPP_OP_CANCEL_CURRENT_JOB;
}

http_status_t authorize(pappl_client_t* client, const char* group, gid_t, void*) {
  const AccessSettings& settings = access_settings();
  ipp_t* request = papplClientGetRequest(client);
  const ipp_op_t op = request != nullptr ? ippGetOperation(request) : IPP_OP_CUPS_NONE;
  Requester who;
  if (const http_status_t status = identify(client, &who); status != HTTP_STATUS_CONTINUE) {
    return status;
  }
  papplClientSetUsername(client, who.name.c_str());
  // PAPPL asks for the administrative group for administration and for another user's job.
  const bool admin_needed =
      (group != nullptr && settings.admin_group == group) || administers_printer(op);
  if (!admin_needed || op == IPP_OP_GET_JOB_ATTRIBUTES) return HTTP_STATUS_CONTINUE;
  if (remote_in_clear(papplClientGetHTTP(client))) return HTTP_STATUS_UPGRADE_REQUIRED;
  if (!who.admin) {
    papplLogClient(client, PAPPL_LOGLEVEL_WARN, "'%s' is not an administrator: %s refused.",
                   who.name.c_str(), request != nullptr ? ippOpString(op) : "change");
    return who.anonymous && !settings.auth_service.empty() ? HTTP_STATUS_UNAUTHORIZED
                                                           : HTTP_STATUS_FORBIDDEN;
  }
  if (op == IPP_OP_CREATE_PRINTER) {
    const char* uri =
        ippGetString(ippFindAttribute(request, "smi55357-device-uri", IPP_TAG_URI), 0, nullptr);
    std::string why;
    if (uri != nullptr && std::strncmp(uri, "file:", 5) == 0 &&
        file_device_path(settings.file_directory, uri, &why).empty()) {
      papplLogClient(client, PAPPL_LOGLEVEL_WARN, "Device '%s' refused: %s", uri, why.c_str());
      return HTTP_STATUS_FORBIDDEN;
    }
  }
  return HTTP_STATUS_CONTINUE;
}

// ---- The file device ----------------------------------------------------------------------

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

int open_directory(int at, const char* name) {
  return openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A new file in the directory for each job, named after it; never one that exists.
int create_in(pappl_device_t* device, int directory, const char* job_name, const std::string& ext) {
  std::string base = job_name != nullptr && *job_name ? job_name : "job";
  for (char& c : base) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < ' ' || byte >= 0x7f || c == '/') c = '_';
  }
  for (int n = 1; n < 1000; ++n) {
    const std::string name = base + (n > 1 ? "-" + std::to_string(n) : "") + "." + ext;
    const int fd =
        openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0)
        papplDeviceError(device, "Unable to create '%s': %s", name.c_str(), std::strerror(errno));
      return fd;
    }
  }
  papplDeviceError(device, "Unable to create a new file for '%s'.", base.c_str());
  return -1;
}

// The named file: made new, or appended to when it is a plain file of this server's user
// with no other name (one someone else made, or linked in, is never written).
int append_to(pappl_device_t* device, int directory, const std::string& name) {
  int fd =
      openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0 || errno != EEXIST) {
    if (fd < 0)
      papplDeviceError(device, "Unable to create '%s': %s", name.c_str(), std::strerror(errno));
    return fd;
  }
  fd = openat(directory, name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      info.st_nlink != 1) {
    papplDeviceError(device, "'%s' is not a file this printer made: not written.", name.c_str());
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

bool file_open(pappl_device_t* device, const char* uri, const char* job_name) {
  const AccessSettings& settings = access_settings();
  std::string why;
  const std::string path = file_device_path(settings.file_directory, uri, &why);
  if (path.empty()) {
    papplDeviceError(device, "%s", why.c_str());
    return false;
  }
  std::string ext = "prn";
  if (const char* query = std::strchr(uri, '?');
      query != nullptr && std::strncmp(query + 1, "ext=", 4) == 0) {
    const std::string asked = query + 5;
    if (!asked.empty() && asked.size() <= 16 &&
        asked.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos) {
      ext = asked;
    }
  }
  // Every directory on the way is opened without following a link.
  int directory = open(settings.file_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::vector<std::string> parts = components(path.substr(settings.file_directory.size()));
  for (std::size_t i = 0; directory >= 0 && i + 1 < parts.size(); ++i) {
    const int next = open_directory(directory, parts[i].c_str());
    close(directory);
    directory = next;
  }
  if (directory < 0) {
    papplDeviceError(device, "Unable to open the directory of '%s': %s", path.c_str(),
                     std::strerror(errno));
    return false;
  }
  int fd = -1;
  if (parts.empty()) {
    fd = create_in(device, directory, job_name, ext);
  } else if (const int inner = open_directory(directory, parts.back().c_str()); inner >= 0) {
    fd = create_in(device, inner, job_name, ext);
    close(inner);
  } else if (errno == ENOTDIR || errno == ENOENT) {
    fd = append_to(device, directory, parts.back());
  } else {
    papplDeviceError(device, "Unable to open '%s': %s", path.c_str(), std::strerror(errno));
  }
  close(directory);
  if (fd < 0) return false;
  fcntl(fd, F_SETFL, O_APPEND);
  auto* data = static_cast<int*>(std::malloc(sizeof(int)));
  if (data == nullptr) {
    close(fd);
    return false;
  }
  *data = fd;
  papplDeviceSetData(device, data);
  return true;
}

void file_close(pappl_device_t* device) {
  auto* data = static_cast<int*>(papplDeviceGetData(device));
  if (data == nullptr) return;
  close(*data);
  std::free(data);
  papplDeviceSetData(device, nullptr);
}

ssize_t file_write(pappl_device_t* device, const void* buffer, size_t bytes) {
  const auto* data = static_cast<int*>(papplDeviceGetData(device));
  if (data == nullptr) return -1;
  const char* at = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t written = write(*data, at + done, bytes - done);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return -1;
    }
    done += static_cast<std::size_t>(written);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

AccessSettings& access_settings() {
  static AccessSettings* settings = new AccessSettings();  // read by threads until exit
  return *settings;
}

void register_file_device() {
  papplDeviceAddScheme("file", PAPPL_DEVTYPE_FILE, nullptr, file_open, file_close, nullptr,
                       file_write, nullptr, nullptr);
}

void install_access(pappl_system_t* system) {
  papplSystemSetAdminGroup(system, access_settings().admin_group.c_str());
  papplSystemSetAuthCallback(system, "Basic", authorize, nullptr);
}

bool is_loopback_listener(const char* name) {
  if (name == nullptr) return false;
  const std::string host = name;
  if (host.empty() || host == "*") return false;
  if (host[0] == '/' || host == "localhost" || host == "localhost." || host == "::1" ||
      host == "[::1]") {
    return true;
  }
  // 127.0.0.0/8, written out in full.
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (const char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3 && host.back() != '.';
}

std::string file_device_path(const std::string& directory, const char* uri, std::string* why) {
  if (directory.empty()) {
    *why =
        "file: devices are turned off (the server's -o file-directory=DIR allows them below "
        "DIR)";
    return "";
  }
  char scheme[32], userpass[256], host[256], resource[1024];
  int port = 0;
  if (uri == nullptr ||
      httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, userpass, sizeof userpass,
                      host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
      std::strcmp(scheme, "file") != 0 || (host[0] && std::strcmp(host, "localhost") != 0)) {
    *why = "not a file: URI of this machine";
    return "";
  }
  if (char* query = std::strchr(resource, '?')) *query = '\0';
  std::string path;
  for (const std::string& part : components(resource)) {
    if (part == "." || part == "..") {
      *why = "a file: path may not hold '.' or '..'";
      return "";
    }
    path += "/" + part;
  }
  if (path.empty()) path = "/";
  if (directory != "/" && path != directory && path.rfind(directory + "/", 0) != 0) {
    *why = "file: devices write only below " + directory;
    return "";
  }
  return path;
}

}  // namespace velnor::printer_app
