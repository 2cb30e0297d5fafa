#pragma once
// Reading a top-level window's properties and title, shared by the foreground window and the
// window list. Every read survives a window that vanished in between (BadWindow).
#include <X11/Xlib.h>

#include <optional>
#include <string>

namespace pv::platform::linux_impl {

// The property's bytes (format 32 items are longs); none when it is missing, of another type or
// format, or the window is gone. At most `max_longs` 32-bit units are read.
std::optional<std::string> read_window_property(Display* dpy, Window w, Atom prop, Atom type, int format,
                                                long max_longs);

// A format-32 XA_CARDINAL property's first value (such as _NET_WM_PID or _NET_WM_DESKTOP), the
// 32 bits the protocol carries; none when unset or unreadable.
std::optional<unsigned long> read_cardinal(Display* dpy, Window w, Atom prop);

// The window ids of a format-32 XA_WINDOW list property such as _NET_CLIENT_LIST.
std::optional<std::string> read_window_list_property(Display* dpy, Window w, Atom prop);

// A window's client area on the root window, in device pixels.
struct WindowArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// None when the window is gone.
std::optional<WindowArea> read_window_area(Display* dpy, Window w);

// _NET_WM_NAME (UTF-8), else WM_NAME converted from its encoding; none when neither is set.
// The bytes are as the client stored them, not checked for valid UTF-8.
std::optional<std::string> read_window_title(Display* dpy, Window w);

}  // namespace pv::platform::linux_impl
