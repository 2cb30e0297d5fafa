#pragma once
// What a click at a screen point reaches, through AT-SPI 2. The X window on top at the point
// names its process; among that application's showing top-level windows that contain the point
// (the active one first), from the window down by "accessible at point". Each step asks in the
// coordinates of the subtree it is in: a toolkit drawn inside another's widget (an office suite
// inside its GTK window, below GTK's own menu bar) can report its root at its own window origin
// rather than where its host placed it; its root then has the host widget's size but another
// origin, and from there on its points and rectangles are moved by that difference.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/accessibility.hpp"

namespace pv::platform::linux_impl {

class X11WindowBoxes;

class AtspiPointHit {
public:
    explicit AtspiPointHit(std::chrono::milliseconds call_limit);
    ~AtspiPointHit();
    // As Accessibility::hit_test; rectangles in device pixels through `boxes` as the lookup
    // turns them. Hold the AT-SPI lock, connected.
    std::optional<PointHit> hit(std::int32_t x, std::int32_t y, std::chrono::steady_clock::time_point deadline,
                                X11WindowBoxes& boxes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::platform::linux_impl
