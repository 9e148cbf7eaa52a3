/*
 * Finds another process's window through plain Xlib calls and asks it to close. Both exported
 * functions open their own connection to the display that the environment names, search the root
 * window's direct children for a viewable window whose title and process id both match, and close
 * the connection before they return. Nothing is kept between calls, so each call looks the window
 * up afresh and a caller can poll until it appears.
 */
#include "tests/shell/close_box.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvane::test_support {

namespace {

// The process that owns a window, as the toolkit records it (_NET_WM_PID).
long window_pid(Display* display, Window window) {
  const Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr) {
    // Xlib hands format 32 items over as C longs, 8 bytes wide on 64-bit Linux, hence the cast to
    // long. A window without the property comes back with format 0, and the -1 that stays matches
    // no process.
    if (format == 32 && count == 1) pid = *reinterpret_cast<long*>(data);
  }
  if (data != nullptr) XFree(data);
  return pid;
}

bool has_title(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) == 0 || name == nullptr) return false;
  const bool matches = title == name;
  XFree(name);
  return matches;
}

// The mapped top-level window of `pid` titled `title`, or 0.
Window find_window(Display* display, pid_t pid, const std::string& title) {
  Window root = DefaultRootWindow(display), parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
    if (has_title(display, children[i], title) && window_pid(display, children[i]) == pid) found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

bool window_shown(pid_t pid, const std::string& title) {
  Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const bool shown = find_window(display, pid, title) != 0;
  XCloseDisplay(display);
  return shown;
}

bool press_close_box(pid_t pid, const std::string& title) {
  Display* const display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Window window = find_window(display, pid, title);
  bool sent = false;
  if (window != 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client has selected.
    sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
  }
  // XSendEvent only queues the request; this round trip has the server process it before the
  // function returns.
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}

}  // namespace orvane::test_support
