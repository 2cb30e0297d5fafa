#pragma once
// From a toolkit's accessible units to the device pixels the X server counts. Toolkits on a
// scaled screen (GTK with GDK_SCALE, some Qt and web engines) report their windows' extents in
// their own logical units; the window's accessible frame against its X11 geometry tells the
// factor.
#include <vector>

#include "platform/accessibility.hpp"

namespace pv::platform::linux_impl {

// A window's rectangle in device pixels: its client area or its frame with the decorations.
struct DeviceBox {
    long x = 0, y = 0, width = 0, height = 0;
};

// The factor that turns `frame` (an accessible window's extents) into one of `boxes` in both
// position and size, in steps of a quarter; 1 when none fits.
double device_scale(const ElementRect& frame, const std::vector<DeviceBox>& boxes);

// The rectangle in device pixels, inclusive edges kept inclusive.
ElementRect to_device(const ElementRect& rect, double scale);

}  // namespace pv::platform::linux_impl
