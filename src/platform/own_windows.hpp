#pragma once
// Whether input is meant for one of the program's own windows (the main window, the overlay),
// which is not part of any task the user records.
#include <cstdint>

namespace pv::platform {

class OwnWindows {
public:
    virtual ~OwnWindows() = default;
    // The window under the screen point belongs to this process.
    virtual bool at_point(std::int32_t x, std::int32_t y) = 0;
    // The window that receives keys belongs to this process; (x, y) is the pointer, which
    // decides where focus follows the pointer.
    virtual bool has_focus(std::int32_t x, std::int32_t y) = 0;
};

}  // namespace pv::platform
