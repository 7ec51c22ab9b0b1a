// One way to open a connection to the X display for the platform's own threads.
#pragma once

#include <X11/Xlib.h>

namespace nuvra::platform::x11 {

// A new connection (null without a display). Xlib's default handler ends the process on
// any error, and a window may close between two requests: a failed request only fails.
Display* openDisplay();

}  // namespace nuvra::platform::x11
