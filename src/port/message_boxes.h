// The four message boxes of opening and closing the printer, in both encodings.
#ifndef VELNOR_PORT_MESSAGE_BOXES_H_
#define VELNOR_PORT_MESSAGE_BOXES_H_

#include "platform/platform.h"

namespace velnor::port {

enum Box {
  kBoxAlreadyOpen = 1,   // "Please test whether the printer works normally!"
  kBoxNotInstalled = 2,  // "Please check whether the printer is installed correctly!"
  kBoxOpenFailed = 3,    // "Error opening the printer!"
  kBoxCloseFailed = 4,   // "Error closing the printer!"
};

// Shows box 1 to 4 through the platform, unless VELNOR_MESSAGE_BOXES is off or no user can
// see a box (a service, a task without a desktop).
void show_box(Box box);

// The text of box 1 to 4.
const platform::MessageText& box_text(Box box);

}  // namespace velnor::port

#endif  // VELNOR_PORT_MESSAGE_BOXES_H_
