#pragma once
// What a click at a screen point reaches, through AT-SPI 2. The X window on top at the point
// names its process; among that application's showing top-level windows that contain the point
// (the active one first), from the window down by "accessible at point". Each step asks in the
// coordinates of the subtree it is in (embedded_origin.hpp: a toolkit drawn inside another's
// widget can count from elsewhere than where it is drawn).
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
