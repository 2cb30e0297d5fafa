/*
 * Finds the factor by which a window's accessible frame matches one of its X boxes, and scales
 * rectangles by it. Each box proposes a factor rounded to a quarter between 1 and 8, and the first
 * box that agrees in both size and position wins; 1 when none does.
 */
#include "platform/linux/device_scale.hpp"

#include <cmath>
#include <cstdint>

namespace pv::platform::linux_impl {

namespace {

// Sizes agree within this share; positions within a few pixels per unit of scale.
constexpr double kSizeTolerance = 0.02;
constexpr double kPositionSlack = 3.0;

std::int32_t clamp32(double v) {
    if (v < INT32_MIN) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

}  // namespace

double device_scale(const ElementRect& frame, const std::vector<DeviceBox>& boxes) {
    const double fw = static_cast<double>(frame.right) - frame.left + 1;
    const double fh = static_cast<double>(frame.bottom) - frame.top + 1;
    if (fw <= 1 || fh <= 1) return 1;
    for (const auto& b : boxes) {
        if (b.width <= 0 || b.height <= 0) continue;
        const double sx = b.width / fw, sy = b.height / fh;
        // Example: a frame 800 wide against a box 1600 wide gives sx 2.0 and s 2; a height off by
        // more than 4 percent, or an origin more than 6 pixels from twice the frame's, rejects
        // that box.
        const double s = std::round(sx * 4) / 4;
        if (s < 1 || s > 8) continue;
        if (std::abs(sx - s) > s * kSizeTolerance || std::abs(sy - s) > s * kSizeTolerance) continue;
        const double slack = kPositionSlack * s;
        if (std::abs(frame.left * s - b.x) > slack || std::abs(frame.top * s - b.y) > slack) continue;
        return s;
    }
    return 1;
}

ElementRect to_device(const ElementRect& r, double s) {
    if (s == 1) return r;
    // Left and top are floored and the exclusive far edges are ceiled before stepping back one, so
    // the scaled rectangle never shrinks: right 9 at scale 1.5 becomes 14.
    return {clamp32(std::floor(r.left * s)), clamp32(std::floor(r.top * s)),
            clamp32(std::ceil((static_cast<double>(r.right) + 1) * s) - 1),
            clamp32(std::ceil((static_cast<double>(r.bottom) + 1) * s) - 1)};
}

}  // namespace pv::platform::linux_impl
