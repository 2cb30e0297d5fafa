#pragma once
// The windows under a desktop point and the process behind a window, read from the X server.
// Every read survives a window that vanished in between (BadWindow).
#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace pv::platform::linux_impl {

// From the root's child on top at the point down to the deepest window there (at most 32).
std::vector<Window> windows_at_point(Display* dpy, int x, int y);

// The window's _NET_WM_PID and WM_CLIENT_MACHINE (trailing NULs removed); none without both.
struct WindowProcess {
    unsigned long pid = 0;
    std::string host;
};
std::optional<WindowProcess> window_process(Display* dpy, Window w);

// This machine's name as windows give it in WM_CLIENT_MACHINE; empty when it cannot be read.
std::string this_host();

}  // namespace pv::platform::linux_impl
