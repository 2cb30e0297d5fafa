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
    // under it (the window itself does not count). None when nothing named is there, the tree
    // cannot be reached, or the deadline passes first; never much later than the deadline.
    virtual std::optional<std::string> name_at(std::int32_t x, std::int32_t y,
                                               std::chrono::steady_clock::time_point deadline) = 0;
};

}  // namespace pv::platform
