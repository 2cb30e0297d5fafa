#pragma once
// The X11 top-level windows of one application, in device pixels.
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/device_scale.hpp"

namespace pv::platform::linux_impl {

class X11WindowBoxes {
public:
    X11WindowBoxes();
    ~X11WindowBoxes();
    // The managed windows whose _NET_WM_PID is `pid` or whose title is `title` (when not empty):
    // each one's client area and, where the window manager says, its frame. Empty without X.
    std::vector<DeviceBox> of(unsigned pid, const std::string& title);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::platform::linux_impl
