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
    // under it (the window itself does not count). `top_window` is the X window that was on
    // top at the point when the button went down (a top-level client window or an
    // override-redirect popup); 0 when unknown, and then the window on top at the point now.
    // None when nothing named is there, the tree cannot be reached, `top_window` has gone by
    // the time of the answer (what was clicked went with it), or the deadline passes first;
    // never much later than the deadline.
    virtual std::optional<std::string> name_at(std::int32_t x, std::int32_t y, std::uint64_t top_window,
                                               std::chrono::steady_clock::time_point deadline) = 0;
    // Makes the applications now on the desktop known to the tree, so that the first name asked
    // in one of them is not spent on that first contact (an application may send its whole
    // tree then, for a large one longer than a lookup may take). Returns by the deadline.
    virtual void get_ready(std::chrono::steady_clock::time_point deadline) = 0;
    // From `true` until `false` (a recording), each menu or list is read as it opens, so that a
    // click which closes it before its name is asked (pressed and let go at once) still gets
    // the name of the item it pressed. `true` also makes the applications on the desktop known,
    // as get_ready does, in the background and with more time.
    virtual void follow_popups(bool on) = 0;
};

}  // namespace pv::platform
