#pragma once
// The foreground window through the window manager's _NET_ACTIVE_WINDOW on the root window;
// its title from _NET_WM_NAME (UTF-8), else WM_NAME. Without a window manager that sets the
// property there is no foreground window.
#include <memory>
#include <mutex>

#include "platform/active_window.hpp"

namespace pv::platform::linux_impl {

class X11ActiveWindow final : public ActiveWindow {
public:
    X11ActiveWindow();
    ~X11ActiveWindow() override;
    std::optional<std::string> title() override;

private:
    struct Impl;
    std::mutex mutex_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::platform::linux_impl
