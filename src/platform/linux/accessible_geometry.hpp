#pragma once
// Where a window's accessible coordinates lie on the screen, in the device pixels the X server
// counts, and back. Toolkits differ: GTK 3 and WebKitGTK give screen positions in their logical
// units (device pixels divided by GDK_SCALE); GTK 4 gives positions relative to its own window
// (the frame at 0,0 wherever the window is); LibreOffice puts its frame where the window
// manager's frame begins, above the client area it draws in; Qt, Chromium and Firefox give
// device pixels. The window's accessible frame against its X11 geometry tells which: the factor
// that makes the sizes agree, then the shift that makes the places agree. Hit tests go the other
// way, through the same geometry. A GTK 4 popover (a menu, a drop-down's list) is drawn in a
// popup window of its own, yet its places are counted as if that window's corner lay on the
// corner of the widget that opened it.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/accessibility.hpp"

namespace pv::platform::linux_impl {

// A window's rectangle in device pixels: its client area, its frame with the decorations, or
// what it draws inside its client-side shadows.
struct DeviceBox {
    long x = 0, y = 0, width = 0, height = 0;
};

struct DevicePoint {
    std::int32_t x = 0, y = 0;
};

// device = accessible × scale + shift.
struct AccessibleGeometry {
    double scale = 1;
    long dx = 0, dy = 0;

    // The rectangle in device pixels, inclusive edges kept inclusive.
    ElementRect to_screen(const ElementRect& rect) const;
    // The accessible point whose unit holds the device pixel.
    DevicePoint to_accessible(std::int32_t x, std::int32_t y) const;
};

// The geometry that lays `frame` (a window's accessible extents) onto one of `boxes`, the most
// likely first: a factor in steps of a quarter that makes both size and place agree (the
// closest in size); else one that makes the size agree to the pixel, with the shift between
// the places; else one that leaves the same narrow margin all round the frame, with the shift
// to its middle. Unchanged coordinates when no box fits.
AccessibleGeometry fit_geometry(const ElementRect& frame, const std::vector<DeviceBox>& boxes);

// Whether the point lies in the rectangle, edges included (both in one unit).
inline bool inside(const ElementRect& r, std::int64_t x, std::int64_t y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// Whether the rectangle, laid out by `geometry`, lies inside the box (within a few pixels).
bool lies_in(const AccessibleGeometry& geometry, const ElementRect& rect, const DeviceBox& box);

// The geometry that lays `popover`, a child of `opener` in a window laid out by `window`, onto
// the popup window `box`: the opener's corner on the box's corner, at the window's scale. None
// when the window's own geometry already puts it inside the box (it is drawn there as it is),
// or unless the popover then lies inside the box and fills it but for a narrow margin.
std::optional<AccessibleGeometry> fit_popover(const AccessibleGeometry& window, const ElementRect& opener,
                                              const ElementRect& popover, const DeviceBox& box);

// Whether the frame, laid out by `geometry`, covers the box (within a few pixels).
bool covers(const AccessibleGeometry& geometry, const ElementRect& frame, const DeviceBox& box);

}  // namespace pv::platform::linux_impl
