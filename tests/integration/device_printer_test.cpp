// Device printers, with a pseudo-terminal playing a printer on a serial line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "line_rate_probe.h"
#include "platform/platform.h"
#include "port/port_state.h"
#include "support/posix/real_port_fixture.h"
#include "velnor.h"

namespace velnor::testing {
namespace {

using namespace std::string_literals;

// A bare LF, which a tty left cooked would turn into CR LF, and bytes no text filter keeps.
const std::string kLabelBody = "q812\r\nA50,50,0,3,1,1,N,\"velnor\"\n\x00\xFFP1\n"s;

// The record that serial settings are given in, filled as for 8N1 with or without handshake.
platform::CommSettings settings_record(std::uint32_t baud, bool flow) {
  // Fields not set below stay zero, among them stop_bits, where zero asks for one stop bit.
  platform::CommSettings record = {};
  record.dcb_length = sizeof record;
  record.baud_rate = baud;
  // 0x202F contains 0x3 as well as 0x4 and 0x2000, the CTS and RTS handshake bits that the
  // settings test also tries one at a time.
  record.flags = flow ? 0x202F : 0x3;
  record.xon_lim = 2048;
  record.xoff_lim = 3072;
  record.byte_size = 8;
  record.xon_char = 17;
  record.xoff_char = 19;
  return record;
}

// Goes straight to the platform's serial layer with the handle kept in the port state, so OpenPort
// must have succeeded first. Unlike SetPCComPort, it lets a test choose every field of the record.
bool apply(const platform::CommSettings& record) {
  return platform::default_platform().serial.set_comm_state(port::state().port_handle, record);
}

class DevicePrinterTest : public RealPortTest {};

// The library opens the terminal by name while the test holds both ends: the master plays the
// printer, and the slave descriptor reads back the line settings. Keeping the slave open also
// spares the master a hang-up when the library closes its own descriptor.
class PseudoTerminalTest : public RealPortTest {
 protected:
  void SetUp() override {
    RealPortTest::SetUp();
    char name[64] = {};
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    name_ = name;
  }
  void TearDown() override {
    RealPortTest::TearDown();
    ::close(master_);
    ::close(slave_);
  }
  // What the printer side has received so far.
  std::string received() {
    std::string bytes;
    char buffer[4096];
    // Reads until the line has been silent for 200 ms, so a label that arrives in several pieces
    // is still returned whole. The temporary vector lives until the poll call is over.
    while (::poll(std::vector<pollfd>{{master_, POLLIN, 0}}.data(), 1, 200) > 0) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, n);
    }
    return bytes;
  }

  // -1 until openpty succeeds; TearDown runs even after a failed SetUp, and close then merely
  // returns an error.
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

TEST_F(PseudoTerminalTest, LabelReachesTheLineUnchanged) {
  ASSERT_EQ(OpenPort(name_.c_str()), 0);
  ASSERT_EQ(print_label(kLabelBody), 0);
  EXPECT_EQ(escaped(received()), escaped("N\r\n" + kLabelBody));
}

// Terminal settings belong to the line and not to a descriptor, so what the library sets through
// its own handle can be read through slave_. Either handshake bit alone must turn CRTSCTS on,
// while 0x1000 must not.
TEST_F(PseudoTerminalTest, SettingsGiveSpeedFrameHandshakeAndRawMode) {
  struct Case {
    std::uint32_t baud;
    std::uint32_t flags;
    speed_t speed;
    bool handshake;
  };
  const Case cases[] = {
      {9600, 0x3, B9600, false},           {115200, 0x202F, B115200, true},
      {19200, 0x3 | 0x4, B19200, true},     // CTS output flow alone
      {38400, 0x3 | 0x2000, B38400, true},  // RTS handshaking alone
      {1200, 0x3 | 0x1000, B1200, false},   // RTS merely on
  };
  ASSERT_EQ(OpenPort(name_.c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    platform::CommSettings record = settings_record(c.baud, false);
    record.flags = c.flags;
    ASSERT_TRUE(apply(record));
    termios line = {};
    ASSERT_EQ(::tcgetattr(slave_, &line), 0);
    EXPECT_EQ(::cfgetospeed(&line), c.speed);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ((line.c_cflag & CRTSCTS) != 0, c.handshake);
    EXPECT_NE(line.c_cflag & CREAD, 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // Software flow control must stay off even though the record carries XON and XOFF characters;
    // with IXON set, bytes 17 and 19 coming from the printer would be taken as control.
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
  }
}

TEST_F(PseudoTerminalTest, RateOutsideTheStandardOnesIsSetExactly) {
  ASSERT_EQ(OpenPort(name_.c_str()), 0);
  for (std::uint32_t baud : {250000u, 31250u, 14400u}) {
    SCOPED_TRACE(baud);
    ASSERT_TRUE(apply(settings_record(baud, true)));
    // These rates have no B constant, so cfgetospeed could not name them and the number itself is
    // read back.
    EXPECT_EQ(arbitrary_output_rate(slave_), baud);
    termios line = {};
    ASSERT_EQ(::tcgetattr(slave_, &line), 0);
    EXPECT_NE(line.c_cflag & CRTSCTS, 0u);
  }
}

// The whole road of a host: the settings and a label go to the same line.
TEST_F(PseudoTerminalTest, SetPCComPortSetsTheLineAndTheLabelFollows) {
  ASSERT_EQ(OpenPort(name_.c_str()), 0);
  ASSERT_EQ(SetPCComPort(115200, 1), 0);
  termios line = {};
  ASSERT_EQ(::tcgetattr(slave_, &line), 0);
  EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B115200));
  EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS),
            static_cast<tcflag_t>(CS8 | CRTSCTS));
  ASSERT_EQ(SetPCComPort(9600, 0), 0);
  ASSERT_EQ(::tcgetattr(slave_, &line), 0);
  EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B9600));
  EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);
  // A zero rate is refused with its own code, and the label sent afterwards must still arrive
  // whole.
  EXPECT_EQ(SetPCComPort(0, 0), VLN_E_SERIAL_REFUSED);
  ASSERT_EQ(VLN_ClearBuffer(), 0);
  // The length is passed because the body holds a NUL byte, at which a C string would end.
  ASSERT_EQ(Pulse(kLabelBody.data(), static_cast<int>(kLabelBody.size()), 0), 0);
  ASSERT_EQ(VLN_WritePrinter(), 0);
  EXPECT_EQ(escaped(received()), escaped("N\r\n" + kLabelBody));
}

TEST_F(PseudoTerminalTest, RefusedSettingsLeaveTheLineAsItWas) {
  ASSERT_EQ(OpenPort(name_.c_str()), 0);
  // 4800 serves as a marker: it differs from the 9600 and 0 in the refused records, so a record
  // applied in part would show in the speed.
  ASSERT_TRUE(apply(settings_record(4800, false)));
  platform::CommSettings one_and_a_half = settings_record(9600, false);
  // In this record 1 means one and a half stop bits, which termios cannot express: CSTOPB chooses
  // only between one and two.
  one_and_a_half.stop_bits = 1;
  for (const platform::CommSettings& record : {settings_record(0, false), one_and_a_half}) {
    EXPECT_FALSE(apply(record));
    termios line = {};
    ASSERT_EQ(::tcgetattr(slave_, &line), 0);
    EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B4800));
  }
}

// Each of these opens successfully, so the refusal comes from the settings call and not from a
// missing port.
TEST_F(DevicePrinterTest, PrintersThatAreNoSerialLineRefuseSettings) {
  const std::string file = "file:" + dir_.file("printer.out");
  for (const std::string& name :
       {file, std::string("/dev/null"), std::string("socket://127.0.0.1:9")}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(OpenPort(name.c_str()), 0);
    EXPECT_FALSE(apply(settings_record(9600, false)));
    ClosePort();
  }
}

TEST_F(DevicePrinterTest, DeviceThatCannotBeOpenedFailsTheOpening) {
  // One path that does not exist and one that does but is a directory, which cannot be opened for
  // writing.
  for (const std::string& name : {std::string("/dev/velnor-no-such-printer"), dir_.path()}) {
    SCOPED_TRACE(name);
    // Emptied in each round, since the check below compares the whole list of boxes shown, in
    // order.
    boxes_.clear();
    EXPECT_EQ(OpenPort(name.c_str()), VLN_E_PRINTER_OPEN_FAILED);
    EXPECT_EQ(boxes_.shown(), (std::vector<int>{3, 2}));
  }
}

}  // namespace
}  // namespace velnor::testing
