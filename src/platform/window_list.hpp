#pragma once
// The desktop's list of top-level application windows (what a taskbar shows).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.hpp"

namespace pv::platform {

struct DesktopWindow {
    std::uint64_t id = 0;
    std::string title;  // valid UTF-8
};

class WindowList {
public:
    virtual ~WindowList() = default;
    // The windows in the desktop's own order; empty when the list cannot be read.
    virtual std::vector<DesktopWindow> windows() = 0;
    // Asks the desktop to bring the window to the front, showing its workspace first when it is
    // on another; answers whether the requests were sent (false when the window is gone).
    virtual bool activate(std::uint64_t id) = 0;
    // The window's client area on the desktop in device pixels; none when the window is gone or
    // its place cannot be read.
    virtual std::optional<ElementRect> area(std::uint64_t id) = 0;
};

// The stand-in for a desktop that has none: it answers as the interface says of a missing one.
std::shared_ptr<WindowList> no_window_list();

}  // namespace pv::platform
