// Result codes of the port and transport functions.
#ifndef VELNOR_PORT_TRANSPORT_CODES_H_
#define VELNOR_PORT_TRANSPORT_CODES_H_

namespace velnor::port {

// Every code here is negative and no two are equal, so the number alone tells one failure from
// another; a new code has to keep both properties.
constexpr int kPortClosed = -1;
constexpr int kNoWorkBuffer = -1019;
constexpr int kNoSecondBuffer = -1021;
constexpr int kTransportNotOpen = -1099;
constexpr int kRawTooLong = -1100;
constexpr int kSendFileUnopenable = -2222;
constexpr int kSendFileReadFailed = -2224;
constexpr int kSendFileIsSpool = -2225;
constexpr int kNoJobMemory = -2891;
constexpr int kNoPrinterOpen = -2893;
constexpr int kEndDocRefused = -2894;
constexpr int kWriteRefused = -2895;
constexpr int kStartDocRefused = -2896;
constexpr int kSpoolUnreadable = -2897;
constexpr int kSpoolWriteShort = -2898;
constexpr int kSpoolNotCreated = -2899;
constexpr int kPrinterNotOpened = -2992;
constexpr int kClearBufferNotOpen = -3201;
// The values fall steadily except here, where -3047 follows -3201, so search the whole list before
// choosing a number for a new code.
constexpr int kFirstCommandFailed = -3047;
constexpr int kSerialRefused = -3100;
constexpr int kSerialNotOpen = -3249;
constexpr int kAlreadyOpen = -4000;

}  // namespace velnor::port

#endif  // VELNOR_PORT_TRANSPORT_CODES_H_
