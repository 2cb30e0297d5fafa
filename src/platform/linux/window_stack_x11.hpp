#pragma once
// The stacking of the root's children kept from X events on a connection of its own
// (SubstructureNotify on the root), each window with the local moments it was shown and
// hidden, so the window on top at a press is known as it was then. A thread reads the events
// from the moment the object is made until it is destroyed.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/window_stack.hpp"

namespace pv::platform::linux_impl {

class X11WindowStack final : public WindowStack {
public:
    // Told, on the reading thread, of each override-redirect window (a menu, a list, a tooltip)
    // shown (`opened`) or moved or resized while shown.
    using PopupShown = std::function<void(std::uint64_t window, bool opened)>;
    explicit X11WindowStack(PopupShown popup_shown = {});
    ~X11WindowStack() override;
    std::optional<TopWindow> top_window_at(std::int32_t x, std::int32_t y,
                                           std::chrono::steady_clock::time_point when) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::platform::linux_impl
