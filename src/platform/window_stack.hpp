#pragma once
// Which window was on top at a desktop point at a given moment: the window that got a press,
// even when the press itself has opened a popup over that point since.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace pv::platform {

struct TopWindow {
    // The desktop's id of the application's window (not a frame the window manager put around
    // it); what the accessibility lookup starts from.
    std::uint64_t id = 0;
    // The title of a titled top-level window, bytes as the application stored them; none for a
    // popup (a menu, a list) or a window without one.
    std::optional<std::string> title;
};

class WindowStack {
public:
    virtual ~WindowStack() = default;
    // The top-most window containing the point among those shown at `when`: a window shown
    // after that moment is passed over, one hidden since then still counts. None over the bare
    // desktop or when the stacking cannot be read.
    virtual std::optional<TopWindow> top_window_at(std::int32_t x, std::int32_t y,
                                                   std::chrono::steady_clock::time_point when) = 0;
};

}  // namespace pv::platform
