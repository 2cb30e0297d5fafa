#pragma once
// The foreground window of the desktop.
#include <memory>
#include <optional>
#include <string>

namespace pv::platform {

class ActiveWindow {
public:
    virtual ~ActiveWindow() = default;
    // The foreground window's title as the window gives it (not checked for UTF-8, not cut);
    // none when there is no foreground window or its title cannot be read.
    virtual std::optional<std::string> title() = 0;
};

// The stand-in for a desktop that has none: it answers as the interface says of a missing one.
std::shared_ptr<ActiveWindow> no_active_window();

}  // namespace pv::platform
