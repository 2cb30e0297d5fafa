#pragma once
// The window manager's list of client windows (_NET_CLIENT_LIST) and activation through a
// _NET_ACTIVE_WINDOW request, as a pager would send it. Without a window manager that keeps
// the list there are no windows.
#include <memory>
#include <mutex>

#include "platform/window_list.hpp"

namespace pv::platform::linux_impl {

class X11WindowList final : public WindowList {
public:
    X11WindowList();
    ~X11WindowList() override;
    std::vector<DesktopWindow> windows() override;
    bool activate(std::uint64_t id) override;
    std::optional<ElementRect> area(std::uint64_t id) override;

private:
    struct Impl;
    std::mutex mutex_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::platform::linux_impl
