#pragma once
// What a popup window (a menu, a list to choose from) shows, read from the tree of the
// application it belongs to, where such popups have no accessible window of their own: GTK 3
// keeps a menu bar's menus below their items and a combo box's list below the combo box, with
// places as the window's own; GTK 4 keeps a popover below the widget that opened it, with
// places counted from that widget (accessible_geometry.hpp). The caller holds the AT-SPI lock.
#include <atspi/atspi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/accessible_geometry.hpp"
#include "platform/linux/atspi_point_reads.hpp"

namespace pv::platform::linux_impl {

struct PopupItem {
    std::string name;  // as the application gives it, possibly empty
    AtspiRole role = ATSPI_ROLE_INVALID;
    ElementRect rect;  // device pixels
    int depth = 0;     // levels below the window the reading started from
};

// The elements drawn in the popup `popup` (its client area) found below `window`, an
// accessible window laid out by `geometry`, in pre-order; empty when none lies there. Cut
// short when the budget is spent (the caller asks budget.spent()).
std::vector<PopupItem> read_popup_items(AtspiAccessible* window, const AccessibleGeometry& geometry,
                                        const DeviceBox& popup, CallBudget& budget);

// The indices of the items that hold the point, each inside the one before, down to the deepest
// (drawn over what came before it).
std::vector<std::size_t> items_at(const std::vector<PopupItem>& items, std::int32_t x, std::int32_t y);

// What the user sees named at the point: of the items holding it, the deepest with a name of
// its own (a name made up from a class is none); an unnamed row or menu item is named by the
// first name inside it. None when nothing there has one.
std::optional<std::string> item_name_at(const std::vector<PopupItem>& items, std::int32_t x, std::int32_t y);

}  // namespace pv::platform::linux_impl
