// The symbol drawing interface, or its stand-in while the drawing is not part of the tree.
#ifndef VELNOR_PREVIEW_SYMBOLS_INCLUDE_H_
#define VELNOR_PREVIEW_SYMBOLS_INCLUDE_H_

#if __has_include("preview/symbols.h")
#include "preview/symbols.h"
#else
#include "preview/symbols_stub.h"
#endif

#endif  // VELNOR_PREVIEW_SYMBOLS_INCLUDE_H_
