#pragma once
// How far a subtree of the accessible tree is drawn from where it says. A toolkit drawn inside
// another's widget (an office suite inside its GTK window, below GTK's own menu bar) can report
// its root at its own idea of its window's origin rather than where its host placed it, and
// answers "accessible at point" in those units too: its root has the host widget's size at
// another origin. GTK widgets that such a toolkit embeds in turn report their true places, again
// as a root of their host's size elsewhere, so the difference goes back. Both walks down the
// tree by point, the recorder's and the replay's, follow it here.
#include <cstdint>

#include "platform/accessibility.hpp"
#include "platform/linux/accessible_geometry.hpp"

namespace pv::platform::linux_impl {

struct EmbeddedOrigin {
    // What is reported in the subtree, plus this, is where it is drawn (the window's units).
    std::int64_t dx = 0, dy = 0;

    // The origin below `child` of `parent`, both as they report themselves: moved by the
    // difference when the child is of the parent's size at another place.
    EmbeddedOrigin below(const ElementRect& parent, const ElementRect& child) const;
    // The point of the window's units as the subtree counts.
    DevicePoint asked(DevicePoint p) const;
};

}  // namespace pv::platform::linux_impl
