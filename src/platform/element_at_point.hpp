#pragma once
// The name of the control under a screen point, as the accessibility tree gives it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace pv::platform {

class ElementAtPoint {
public:
    virtual ~ElementAtPoint() = default;
    // The deepest element with a non-empty name that contains the point, inside the window
    // under it (the window itself does not count). `top_window` is the desktop's id of the
    // window that was on top at the point when the button went down (0: unknown). None when
    // nothing named is there, the tree cannot be reached, or the deadline passes first; never
    // much later than the deadline.
    virtual std::optional<std::string> name_at(std::int32_t x, std::int32_t y, std::uint64_t top_window,
                                               std::chrono::steady_clock::time_point deadline) = 0;
};

}  // namespace pv::platform
