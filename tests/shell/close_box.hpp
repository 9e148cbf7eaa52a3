#pragma once
// The close box of a window on the X display, pressed from outside the
// toolkit. There is no window manager under Xvfb and so no title bar; this
// sends what a window manager sends when its close box is pressed.

#include <sys/types.h>

#include <string>

namespace orvane::test_support {

// Whether process `pid` has a top-level window titled `title` mapped on the
// display.
bool window_shown(pid_t pid, const std::string& title);

// Sends WM_DELETE_WINDOW to that window. False when there is no such window
// (yet).
bool press_close_box(pid_t pid, const std::string& title);

}  // namespace orvane::test_support
