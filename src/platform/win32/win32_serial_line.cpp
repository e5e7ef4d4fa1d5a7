/*
 * Copies a settings record into a Windows DCB and hands it to SetCommState. The asserts tie the
 * layout of the record to that of the DCB at compile time, yet fill_dcb still copies field by
 * field, cutting the flag word into the DCB's bit fields. set_comm_state builds a new DCB for each
 * call, so nothing is kept between calls.
 */
#include "platform/win32/win32_serial_line.h"

#include <windows.h>

#include <cstddef>

namespace velnor::platform::win32 {

static_assert(sizeof(DCB) == sizeof(CommSettings), "CommSettings must be the size of a DCB");
// The flag word has no offset check, since offsetof cannot be applied to bit fields; the size and
// the offsets on both sides of it pin its place.
static_assert(offsetof(DCB, DCBlength) == offsetof(CommSettings, dcb_length));
static_assert(offsetof(DCB, BaudRate) == offsetof(CommSettings, baud_rate));
static_assert(offsetof(DCB, wReserved) == offsetof(CommSettings, reserved));
static_assert(offsetof(DCB, XonLim) == offsetof(CommSettings, xon_lim));
static_assert(offsetof(DCB, XoffLim) == offsetof(CommSettings, xoff_lim));
static_assert(offsetof(DCB, ByteSize) == offsetof(CommSettings, byte_size));
static_assert(offsetof(DCB, Parity) == offsetof(CommSettings, parity));
static_assert(offsetof(DCB, StopBits) == offsetof(CommSettings, stop_bits));
static_assert(offsetof(DCB, XonChar) == offsetof(CommSettings, xon_char));
static_assert(offsetof(DCB, XoffChar) == offsetof(CommSettings, xoff_char));
static_assert(offsetof(DCB, ErrorChar) == offsetof(CommSettings, error_char));
static_assert(offsetof(DCB, EofChar) == offsetof(CommSettings, eof_char));
static_assert(offsetof(DCB, EvtChar) == offsetof(CommSettings, evt_char));
static_assert(offsetof(DCB, wReserved1) == offsetof(CommSettings, reserved1));

void fill_dcb(const CommSettings& settings, DCB* dcb) {
  const std::uint32_t flags = settings.flags;
  // Takes count bits from bit first upward: with flags 0x1011, bits(4, 2) shifts to 0x101 and
  // masks with 3, giving 1.
  auto bits = [flags](int first, int count) { return (flags >> first) & ((1u << count) - 1); };
  // The length comes from the record, not from sizeof(DCB), so the caller must have set it.
  dcb->DCBlength = settings.dcb_length;
  dcb->BaudRate = settings.baud_rate;
  dcb->fBinary = bits(0, 1);
  dcb->fParity = bits(1, 1);
  dcb->fOutxCtsFlow = bits(2, 1);
  dcb->fOutxDsrFlow = bits(3, 1);
  dcb->fDtrControl = bits(4, 2);
  dcb->fDsrSensitivity = bits(6, 1);
  dcb->fTXContinueOnXoff = bits(7, 1);
  dcb->fOutX = bits(8, 1);
  dcb->fInX = bits(9, 1);
  dcb->fErrorChar = bits(10, 1);
  dcb->fNull = bits(11, 1);
  dcb->fRtsControl = bits(12, 2);
  dcb->fAbortOnError = bits(14, 1);
  // Bits 15 to 31, the rest of the 32-bit word.
  dcb->fDummy2 = bits(15, 17);
  dcb->wReserved = settings.reserved;
  dcb->XonLim = settings.xon_lim;
  dcb->XoffLim = settings.xoff_lim;
  dcb->ByteSize = settings.byte_size;
  dcb->Parity = settings.parity;
  dcb->StopBits = settings.stop_bits;
  dcb->XonChar = settings.xon_char;
  dcb->XoffChar = settings.xoff_char;
  dcb->ErrorChar = settings.error_char;
  dcb->EofChar = settings.eof_char;
  dcb->EvtChar = settings.evt_char;
  dcb->wReserved1 = settings.reserved1;
}

bool Win32SerialLine::set_comm_state(PrinterHandle handle, const CommSettings& settings) {
  DCB dcb = {};
  fill_dcb(settings, &dcb);
  return ::SetCommState(reinterpret_cast<HANDLE>(handle), &dcb) != 0;
}

}  // namespace velnor::platform::win32
