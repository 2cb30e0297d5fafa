#pragma once
// Our own windows on X: a window on the way from the root down to the point (or up from the
// focus) whose _NET_WM_PID is this process and whose WM_CLIENT_MACHINE is this host. Both must
// match, so a process of another host or namespace with the same number is not taken for us.
#include <memory>
#include <mutex>

#include "platform/own_windows.hpp"

namespace pv::platform::linux_impl {

class X11OwnWindows final : public OwnWindows {
public:
    X11OwnWindows();
    ~X11OwnWindows() override;
    bool at_point(std::int32_t x, std::int32_t y) override;
    bool has_focus(std::int32_t x, std::int32_t y) override;

private:
    struct Impl;
    std::mutex mutex_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::platform::linux_impl
