#pragma once
// GTK 4 answers "accessible at point" only with elements something has asked for before: a
// window whose controls nobody has read yet answers nothing, and reading them one call at a
// time right after a click takes longer than a click's lookup may. Asked here for the children
// of every element on the way to the point, each level's calls sent at once.
#include <atspi/atspi.h>

#include <cstdint>

#include "platform/linux/atspi_point_reads.hpp"

namespace pv::platform::linux_impl {

// Asks for the children of `window` and, level by level, of those whose extents (in the
// application's own units) hold the point or that have no place of their own. Answers the
// number of levels asked, 0 when nothing could be asked; stops when the budget is spent.
int ask_children_toward(AtspiAccessible* window, std::int32_t x, std::int32_t y, CallBudget& budget);

// Whether the application (its own object, the desktop's child) is drawn by GTK 4.
bool made_by_gtk4(AtspiAccessible* application, CallBudget& budget);

}  // namespace pv::platform::linux_impl
