#pragma once
// The accessibility tree through AT-SPI 2, the desktop's accessibility bus.
//
// AT-SPI has no control view of its own. An element counts as being in the control view when
// it is showing and is not a pure container without a name (an unnamed filler, panel, section,
// viewport, redundant or unknown object). Applications never count: their windows stand
// directly under the desktop's root, as top-level windows do. Elements that do not count are
// looked through: their children take their place, at their depth. An element that is not
// showing is left out with everything below it, unless it is an unnamed container (or scroll
// pane) whose extents lie in its window: web engines wrap their showing pages in such boxes.
//
// Of a parent with very many children only those in sight are read: a table's by rows and
// columns from the cell at the top left of the window's visible part of it, other parents' as
// the run of children from the one hit at the top; a parent that cannot be hit-tested is asked
// for its showing children in one Collection call the application answers on its side. Rectangles are turned into
// device pixels by the factor between the window's accessible frame and its X11 geometry.
// While a lookup searches, assistive technology is announced on the accessibility bus (see
// assistive_announcement.hpp): from its first search until it finds, or 5 s after its last.
#include <chrono>
#include <memory>

#include "platform/accessibility.hpp"

namespace pv::platform::linux_impl {

class AtspiAccessibility final : public Accessibility {
public:
    // `call_limit` bounds every D-Bus call into an application, so a hung one costs at most that
    // per search: after its first failed call the rest of that application is passed over.
    explicit AtspiAccessibility(std::chrono::milliseconds call_limit = std::chrono::milliseconds(500));
    ~AtspiAccessibility() override;
    std::optional<std::vector<NamedElement>> find_named_elements(const std::string& name_lower, int search_depth,
                                                                 int collect_depth,
                                                                 std::chrono::milliseconds budget) override;
    std::optional<PointHit> hit_test(std::int32_t x, std::int32_t y, std::chrono::milliseconds budget) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::platform::linux_impl
