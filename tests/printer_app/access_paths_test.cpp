// The printer application's checks of where a file: device may write and of which listeners
// stay on this machine.
#include <gtest/gtest.h>

#include <string>

#include "printer_app/access.h"

namespace velnor::printer_app {
namespace {

TEST(FileDevicePath, OnlyBelowTheDirectoryAndNeverThroughDots) {
  struct Case {
    const char* directory;
    const char* uri;
    const char* path;  // "" when refused
  };
  const Case cases[] = {
      {"/srv/labels", "file:///srv/labels", "/srv/labels"},
      {"/srv/labels", "file:///srv/labels/", "/srv/labels"},
      {"/srv/labels", "file:///srv/labels/a/b.prn?ext=txt", "/srv/labels/a/b.prn"},
      {"/srv/labels", "file://localhost/srv/labels/x", "/srv/labels/x"},
      {"/srv/labels", "file:///srv//labels///x", "/srv/labels/x"},
      {"/srv/labels", "file:///etc/passwd", ""},
      {"/srv/labels", "file:///srv/labels/../../etc/passwd", ""},
      {"/srv/labels", "file:///srv/labels/./x", ""},
      {"/srv/labels", "file:///srv/labelsX/x", ""},
      {"/srv/labels", "file:///srv", ""},
      {"/srv/labels", "file://otherhost/srv/labels/x", ""},
      {"/srv/labels", "socket://127.0.0.1:9100", ""},
      {"/srv/labels", "file:%2Fsrv", ""},
      {"/", "file:///anything/at/all", "/anything/at/all"},
      {"", "file:///srv/labels/x", ""},
  };
  for (const Case& c : cases) {
    std::string why;
    const std::string path = file_device_path(c.directory, c.uri, &why);
    EXPECT_EQ(path, c.path) << c.directory << " " << c.uri;
    EXPECT_EQ(why.empty(), path != "") << c.uri << ": " << why;
  }
}

TEST(LoopbackListener, LoopbackAddressesAndPathsOnly) {
  for (const char* name :
       {"localhost", "localhost.", "127.0.0.1", "127.1.2.3", "::1", "[::1]", "/run/x.sock"}) {
    EXPECT_TRUE(is_loopback_listener(name)) << name;
  }
  for (const char* name : {"*", "", "0.0.0.0", "192.0.2.1", "127.0.0", "127.0.0.1.", "127.a.0.1",
                           "1270.0.0.1", "::", "[::]", "printers.example", "localhost.example"}) {
    EXPECT_FALSE(is_loopback_listener(name)) << name;
  }
  EXPECT_FALSE(is_loopback_listener(nullptr));
}

}  // namespace
}  // namespace velnor::printer_app
