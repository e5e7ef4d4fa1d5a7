// The kernel's termios2 interface, which carries any speed. Its header cannot meet glibc's
// <termios.h> or <sys/ioctl.h> in one file, so this file uses neither.
#include "platform/posix/serial_settings.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cstdint>
#include <cstdlib>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace velnor::platform::posix {
namespace {

// Bits of the record's flag word.
constexpr std::uint32_t kOutxCtsFlow = 1u << 2;
constexpr std::uint32_t kOutX = 1u << 8;
constexpr std::uint32_t kInX = 1u << 9;
// The RTS control is a two-bit field at bits 12 and 13, so a flag word of 0x2000 shifts down to 2,
// the handshake value.
constexpr int kRtsControlShift = 12;
constexpr std::uint32_t kRtsControlHandshake = 2;

struct StandardRate {
  std::uint32_t rate;
  unsigned code;
};
// Searched in both directions: by rate when setting the line, by code when reading it back.
constexpr StandardRate kStandardRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

unsigned code_for(std::uint32_t rate) {
  for (const StandardRate& entry : kStandardRates) {
    if (entry.rate == rate) return entry.code;
  }
  // A rate missing from the table, such as 250000, gets BOTHER, which makes the kernel take the
  // number from c_ospeed.
  return BOTHER;
}

std::uint32_t output_rate(const termios2& line) {
  const unsigned code = line.c_cflag & CBAUD;
  if (code == BOTHER) return line.c_ospeed;
  for (const StandardRate& entry : kStandardRates) {
    if (entry.code == code) return entry.rate;
  }
  // No entry has this code, as with B0. close_enough refuses 0 for any nonzero wanted rate, so the
  // settings count as not taken.
  return 0;
}

// Multiplying by 50 tests for 2% without fractions: with 9600 wanted, 9792 passes (192 * 50 =
// 9600) and 9793 does not. The 64-bit type keeps the difference signed and the product from
// overflowing.
bool close_enough(std::uint32_t got, std::uint32_t wanted) {
  const std::int64_t difference = static_cast<std::int64_t>(got) - wanted;
  return std::llabs(difference) * 50 <= static_cast<std::int64_t>(wanted);
}

// The character-format bits of c_cflag for the record, or false for a format termios lacks.
bool frame_bits(const CommSettings& settings, unsigned* bits) {
  static constexpr unsigned kSizes[] = {CS5, CS6, CS7, CS8};
  // Guards the index below: 5 picks kSizes[0] and 8 picks kSizes[3].
  if (settings.byte_size < 5 || settings.byte_size > 8) return false;
  *bits = kSizes[settings.byte_size - 5];
  switch (settings.parity) {
    case 0: break;                                     // none
    case 1: *bits |= PARENB | PARODD; break;           // odd
    case 2: *bits |= PARENB; break;                    // even
    // CMSPAR makes the parity bit constant; PARODD then selects 1 (mark) rather than 0 (space).
    case 3: *bits |= PARENB | PARODD | CMSPAR; break;  // mark
    case 4: *bits |= PARENB | CMSPAR; break;           // space
    default: return false;
  }
  switch (settings.stop_bits) {
    case 0: break;                 // one
    case 2: *bits |= CSTOPB; break;  // two
    default: return false;         // one and a half has no termios form
  }
  return true;
}

// The bits apply_comm_settings clears before setting its own and compares after reading back, so a
// bit that can enter frame must be listed here too.
constexpr unsigned kFrameMask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

}  // namespace

bool apply_comm_settings(int fd, const CommSettings& settings) {
  termios2 before;
  if (ioctl(fd, TCGETS2, &before) != 0) return false;  // not a tty
  unsigned frame = 0;
  if (settings.baud_rate == 0 || !frame_bits(settings, &frame)) return false;
  // CRTSCTS governs both directions, so either request turns on both.
  const bool hardware_flow = (settings.flags & kOutxCtsFlow) != 0 ||
                             ((settings.flags >> kRtsControlShift) & 3) == kRtsControlHandshake;
  if (hardware_flow) frame |= CRTSCTS;

  termios2 line = before;
  line.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                    IXANY | INPCK);
  line.c_oflag &= ~OPOST;
  line.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // Clearing the shifted CBAUD field as well leaves no separate input rate code, so input follows
  // the output speed.
  line.c_cflag &= ~(kFrameMask | CBAUD | (CBAUD << IBSHIFT));
  // CREAD enables the receiver; CLOCAL keeps a missing carrier signal from blocking or hanging up
  // the line.
  line.c_cflag |= frame | CREAD | CLOCAL | code_for(settings.baud_rate);
  if ((settings.flags & kOutX) != 0) line.c_iflag |= IXON;
  if ((settings.flags & kInX) != 0) line.c_iflag |= IXOFF;
  line.c_cc[VSTART] = static_cast<cc_t>(settings.xon_char);
  line.c_cc[VSTOP] = static_cast<cc_t>(settings.xoff_char);
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  line.c_ispeed = line.c_ospeed = settings.baud_rate;

  termios2 got;
  // TCSETS2 can succeed although the driver changed some settings, so the line is read back and
  // compared.
  const bool taken = ioctl(fd, TCSETS2, &line) == 0 && ioctl(fd, TCGETS2, &got) == 0 &&
                     (got.c_cflag & kFrameMask) == frame &&
                     close_enough(output_rate(got), settings.baud_rate);
  if (!taken) ioctl(fd, TCSETS2, &before);
  return taken;
}

bool make_output_raw(int fd) {
  termios2 line;
  if (ioctl(fd, TCGETS2, &line) != 0) return true;  // not a tty: nothing to switch off
  if ((line.c_oflag & OPOST) == 0) return true;
  line.c_oflag &= ~OPOST;
  return ioctl(fd, TCSETS2, &line) == 0;
}

}  // namespace velnor::platform::posix
