#include "platform/linux/accessible_geometry.hpp"

#include <cmath>
#include <cstdint>
#include <optional>

namespace pv::platform::linux_impl {

namespace {

// Sizes agree within this share; places within a few pixels per unit of scale.
constexpr double kSizeTolerance = 0.02;
constexpr double kPositionSlack = 3.0;
// The widest border a window draws around its frame, per unit of scale.
constexpr double kMaxMargin = 32.0;

std::int32_t clamp32(double v) {
    if (v < INT32_MIN) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

double width_of(const ElementRect& r) { return static_cast<double>(r.right) - r.left + 1; }
double height_of(const ElementRect& r) { return static_cast<double>(r.bottom) - r.top + 1; }

// The factor that makes the frame's size the box's, in quarters from 1 to 8.
std::optional<double> size_factor(const ElementRect& frame, const DeviceBox& b) {
    const double fw = width_of(frame), fh = height_of(frame);
    if (fw <= 1 || fh <= 1 || b.width <= 0 || b.height <= 0) return std::nullopt;
    const double sx = b.width / fw, sy = b.height / fh;
    const double s = std::round(sx * 4) / 4;
    if (s < 1 || s > 8) return std::nullopt;
    if (std::abs(sx - s) > s * kSizeTolerance || std::abs(sy - s) > s * kSizeTolerance) return std::nullopt;
    return s;
}

bool near_place(double accessible, double scale, long device) {
    return std::abs(accessible * scale - static_cast<double>(device)) <= kPositionSlack * scale;
}

}  // namespace

ElementRect AccessibleGeometry::to_screen(const ElementRect& r) const {
    const double x = static_cast<double>(dx), y = static_cast<double>(dy);
    return {clamp32(std::floor(r.left * scale + x)), clamp32(std::floor(r.top * scale + y)),
            clamp32(std::ceil((static_cast<double>(r.right) + 1) * scale + x) - 1),
            clamp32(std::ceil((static_cast<double>(r.bottom) + 1) * scale + y) - 1)};
}

DevicePoint AccessibleGeometry::to_accessible(std::int32_t x, std::int32_t y) const {
    // By the pixel's middle: at a factor like 1.5 a pixel straddles two units.
    return {clamp32(std::floor((static_cast<double>(x) + 0.5 - dx) / scale)),
            clamp32(std::floor((static_cast<double>(y) + 0.5 - dy) / scale))};
}

AccessibleGeometry fit_geometry(const ElementRect& frame, const std::vector<DeviceBox>& boxes) {
    const double fw = width_of(frame), fh = height_of(frame);
    // Size and place agree: of those the closest in size.
    std::optional<AccessibleGeometry> best;
    double best_error = 0;
    for (const auto& b : boxes) {
        auto s = size_factor(frame, b);
        if (!s || !near_place(frame.left, *s, b.x) || !near_place(frame.top, *s, b.y)) continue;
        const double error = std::abs(b.width - fw * *s) + std::abs(b.height - fh * *s);
        if (!best || error < best_error) {
            best = AccessibleGeometry{*s, 0, 0};
            best_error = error;
        }
    }
    if (best) return *best;
    // The size agrees to the pixel: counted from elsewhere, the window's place added.
    for (const auto& b : boxes) {
        auto s = size_factor(frame, b);
        if (s && std::abs(b.width - fw * *s) <= kPositionSlack * *s && std::abs(b.height - fh * *s) <= kPositionSlack * *s)
            return {*s, b.x - std::lround(frame.left * *s), b.y - std::lround(frame.top * *s)};
    }
    // The frame sits inside the window with the same margin all round (GTK 4 draws its own
    // frame and leaves a border to grab for resizing).
    for (const auto& b : boxes) {
        for (double s = 1; s <= 8; s += 0.25) {
            const double mx = (b.width - fw * s) / 2, my = (b.height - fh * s) / 2;
            if (mx < 0 || my < 0 || mx > kMaxMargin * s || my > kMaxMargin * s || std::abs(mx - my) > kPositionSlack)
                continue;
            return {s, b.x + std::lround(mx - frame.left * s), b.y + std::lround(my - frame.top * s)};
        }
    }
    return {};
}

bool lies_in(const AccessibleGeometry& geometry, const ElementRect& rect, const DeviceBox& box) {
    const ElementRect r = geometry.to_screen(rect);
    const double slack = kPositionSlack * geometry.scale;
    return r.left >= box.x - slack && r.top >= box.y - slack && r.right < box.x + box.width + slack &&
           r.bottom < box.y + box.height + slack;
}

std::optional<AccessibleGeometry> fit_popover(const AccessibleGeometry& window, const ElementRect& opener,
                                              const ElementRect& popover, const DeviceBox& box) {
    const double scale = window.scale;
    if (scale <= 0 || width_of(popover) <= 1 || height_of(popover) <= 1 || box.width <= 0 || box.height <= 0 ||
        lies_in(window, popover, box))
        return std::nullopt;
    const AccessibleGeometry g{scale, box.x - std::lround(opener.left * scale),
                               box.y - std::lround(opener.top * scale)};
    const ElementRect r = g.to_screen(popover);
    const double slack = kPositionSlack * scale, margin = kMaxMargin * scale;
    const double left = r.left - static_cast<double>(box.x), top = r.top - static_cast<double>(box.y);
    const double right = static_cast<double>(box.x) + box.width - 1 - r.right;
    const double bottom = static_cast<double>(box.y) + box.height - 1 - r.bottom;
    // Inside, and the margins narrow beside the popover: half the box at most.
    for (double m : {left, top, right, bottom})
        if (m < -slack || m > margin) return std::nullopt;
    if (left + right > box.width / 2.0 || top + bottom > box.height / 2.0) return std::nullopt;
    return g;
}

bool covers(const AccessibleGeometry& geometry, const ElementRect& frame, const DeviceBox& box) {
    const ElementRect r = geometry.to_screen(frame);
    const double slack = kPositionSlack * geometry.scale;
    return std::abs(r.left - static_cast<double>(box.x)) <= slack &&
           std::abs(r.top - static_cast<double>(box.y)) <= slack &&
           std::abs(width_of(r) - static_cast<double>(box.width)) <= slack + box.width * kSizeTolerance &&
           std::abs(height_of(r) - static_cast<double>(box.height)) <= slack + box.height * kSizeTolerance;
}

}  // namespace pv::platform::linux_impl
