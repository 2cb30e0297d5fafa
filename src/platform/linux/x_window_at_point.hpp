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

// The window on top at the point in the stacking order: of the root's children (XQueryTree
// lists them from the bottom up) the last that is viewable and contains the point; inside a
// window manager's frame, the client window it holds (the one with WM_STATE). A popup menu or
// a list opened from a combo box is such a child itself (override-redirect). 0 on the bare
// desktop.
Window top_window_at(Display* dpy, int x, int y);

// Whether the window has the property at all (of any type); false when it is gone.
bool has_property(Display* dpy, Window w, Atom prop);

// Whether the window is placed by its client, past the window manager (menus, popup lists).
bool is_override_redirect(Display* dpy, Window w);

// Whether the window says it is a menu or a list to choose from (_NET_WM_WINDOW_TYPE MENU,
// POPUP_MENU, DROPDOWN_MENU or COMBO): what is clicked there is drawn in it, never below it.
bool is_menu_window(Display* dpy, Window w);

// The window's _NET_WM_PID and WM_CLIENT_MACHINE (trailing NULs removed); none without both.
struct WindowProcess {
    unsigned long pid = 0;
    std::string host;
};
std::optional<WindowProcess> window_process(Display* dpy, Window w);

// The same, or where the window names no process (a popup may leave it out), that of the
// window it belongs to (WM_TRANSIENT_FOR).
std::optional<WindowProcess> owner_process(Display* dpy, Window w);

// The root's children that are shown and placed by their client (menus, popup lists), from
// the bottom of the stacking order up.
std::vector<Window> shown_popups(Display* dpy);

// This machine's name as windows give it in WM_CLIENT_MACHINE; empty when it cannot be read.
std::string this_host();

}  // namespace pv::platform::linux_impl
