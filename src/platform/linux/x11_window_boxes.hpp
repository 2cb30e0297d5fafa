#pragma once
// The X11 top-level windows of one application, in device pixels.
#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/accessible_geometry.hpp"

namespace pv::platform::linux_impl {

// One window's client area; where the window manager says, its frame with the decorations; and
// where the client draws shadows of its own, what lies inside them. Empty when it is gone.
std::vector<DeviceBox> window_boxes(Display* dpy, Window w);

// The managed windows (_NET_CLIENT_LIST) of the process `pid`, each with its title.
struct ClientWindow {
    Window id = None;
    std::string title;
    std::vector<DeviceBox> boxes;
};
std::vector<ClientWindow> client_windows_of(Display* dpy, unsigned long pid);

// The client areas of the popups (menus, lists) the process `pid` shows now.
std::vector<DeviceBox> popup_boxes_of(Display* dpy, unsigned long pid);

class X11WindowBoxes {
public:
    X11WindowBoxes();
    ~X11WindowBoxes();
    // The boxes of the managed windows whose _NET_WM_PID is `pid` or whose title is `title`
    // (when not empty), those with both first. Empty without X.
    std::vector<DeviceBox> of(unsigned pid, const std::string& title);
    // The client areas of the popups the process shows now.
    std::vector<DeviceBox> popups_of(unsigned pid);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::platform::linux_impl
