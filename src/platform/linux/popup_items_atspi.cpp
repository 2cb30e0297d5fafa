#include "platform/linux/popup_items_atspi.hpp"

#include <algorithm>

namespace pv::platform::linux_impl {

namespace {

// Elements looked at per window, and levels below it.
constexpr int kMaxLooked = 400;
constexpr int kMaxDepth = 24;
// Rows of a list looked into, near the popup: a drop-down in a row opens its list beside it.
constexpr int kMaxRowsRead = 24;
// How far from the popup a row may lie and still hold what opened it, in device pixels.
constexpr long kOpenerReach = 48;

// Ways from a window to a menu bar's open menus, a combo box's open list and the widgets that
// hold a popover; big lists and tables are not among them (a scroll pane or a viewport leads to
// them only through their own roles; a list's rows near the popup are read on their own). The
// office suite keeps its menu bar in a scroll pane. A notebook's pages lie below their tabs.
bool may_lead_to_popup(AtspiRole role) {
    switch (role) {
        case ATSPI_ROLE_PAGE_TAB_LIST:
        case ATSPI_ROLE_PAGE_TAB:
        case ATSPI_ROLE_SCROLL_PANE:
        case ATSPI_ROLE_VIEWPORT:
        case ATSPI_ROLE_FILLER:
        case ATSPI_ROLE_PANEL:
        case ATSPI_ROLE_SECTION:
        case ATSPI_ROLE_REDUNDANT_OBJECT:
        case ATSPI_ROLE_UNKNOWN:
        case ATSPI_ROLE_ROOT_PANE:
        case ATSPI_ROLE_LAYERED_PANE:
        case ATSPI_ROLE_SPLIT_PANE:
        case ATSPI_ROLE_TOOL_BAR:
        case ATSPI_ROLE_MENU_BAR:
        case ATSPI_ROLE_MENU:
        case ATSPI_ROLE_MENU_ITEM:
        case ATSPI_ROLE_COMBO_BOX:
        case ATSPI_ROLE_FORM:
        case ATSPI_ROLE_GROUPING:
        case ATSPI_ROLE_PUSH_BUTTON:
        case ATSPI_ROLE_TOGGLE_BUTTON:
            return true;
        default:
            return false;
    }
}

// What holds the content of a popup below itself.
bool opens_popup(AtspiRole role) {
    return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU || role == ATSPI_ROLE_COMBO_BOX;
}

// What GTK 4 makes a popover: a menu, a plain popover, a dialog-like one.
bool may_be_popover(AtspiRole role) {
    return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_FILLER || role == ATSPI_ROLE_PANEL ||
           role == ATSPI_ROLE_DIALOG || role == ATSPI_ROLE_WINDOW;
}

// A row or an item, which its text names when it has no name of its own.
bool is_item(AtspiRole role) {
    switch (role) {
        case ATSPI_ROLE_MENU_ITEM:
        case ATSPI_ROLE_CHECK_MENU_ITEM:
        case ATSPI_ROLE_RADIO_MENU_ITEM:
        case ATSPI_ROLE_LIST_ITEM:
        case ATSPI_ROLE_TABLE_CELL:
            return true;
        default:
            return false;
    }
}

// A list whose rows may hold what opened a popup (a preferences window's drop-down).
bool is_list(AtspiRole role) { return role == ATSPI_ROLE_LIST || role == ATSPI_ROLE_LIST_BOX; }

bool own_name(const std::string& name) { return !names_nothing(name); }

class PopupReader {
public:
    PopupReader(const DeviceBox& popup, CallBudget& budget, std::vector<PopupItem>& out)
        : popup_(popup), budget_(budget), out_(out) {}

    // `in_menu`: below a menu, a combo box or a popover, where what lies in the popup is drawn
    // in it; elsewhere it is what the popup covers. `extents`: the node's own, in its units.
    // `placed_only`: children without a place are not read (a notebook's pages not shown).
    void read(AtspiAccessible* node, const AccessibleGeometry& g, const std::optional<ElementRect>& extents,
              bool in_menu, int depth, bool placed_only = false) {
        auto count = child_count(node, budget_);
        if (!count) return;
        for (gint i = 0; i < *count && looked_ < kMaxLooked && !done_; ++i, ++looked_) {
            AccessiblePtr child = child_at(node, i, budget_);
            if (!child) continue;
            auto role = role_of(child.get(), budget_);
            if (!role) continue;
            bool menu = in_menu || opens_popup(*role);
            std::optional<ElementRect> rect;
            if (menu || may_lead_to_popup(*role) || may_be_popover(*role) || placed_only)
                rect = extents_of(child.get(), budget_);
            if (placed_only && !rect) continue;
            if (!menu && is_list(*role)) {
                if (depth + 2 < kMaxDepth) read_rows(child.get(), g, depth + 1);
                continue;
            }
            AccessibleGeometry cg = g;
            bool drawn_here = rect && lies_in(g, *rect, popup_);
            bool holder = *role == ATSPI_ROLE_MENU || *role == ATSPI_ROLE_POPUP_MENU;
            // Not where the window's places put it: a popover counted from its opener, drawn in
            // the popup layer. What merely fits so names what it covers: a panel at its parent's
            // corner the popup's size (GTK 3), the open menu's first item over a submenu (Qt).
            if (rect && extents && !drawn_here && may_be_popover(*role))
                if (auto popover = fit_popover(g, *extents, *rect, popup_);
                    popover && layer_of(child.get(), budget_) == ATSPI_LAYER_POPUP) {
                    cg = *popover;
                    menu = drawn_here = holder = true;
                }
            const bool first = out_.empty();
            bool named_item = false;
            if (menu && drawn_here) {
                std::string name = name_of(child.get(), budget_).value_or("");
                named_item = is_item(*role) && own_name(name);
                out_.push_back({std::move(name), *role, cg.to_screen(*rect), depth + 1});
            }
            // What an item with a name of its own holds (its label, its shortcut) is part of it.
            const bool read_into = depth + 1 < kMaxDepth && !named_item && (menu || may_lead_to_popup(*role)) &&
                                   !closed_menu(child.get(), *role);
            if (read_into) read(child.get(), cg, rect, menu, depth + 1, *role == ATSPI_ROLE_PAGE_TAB);
            // A popup shows one menu or popover: once it is read, the rest of the window is not.
            // A closed submenu drawn as the popup's first item is only one of its items.
            if (first && !out_.empty() && holder && read_into) done_ = true;
        }
    }

private:
    // The rows of a list (one below the other) that lie near the popup, found by halving: a
    // list of a thousand rows costs a few reads more than one of ten.
    void read_rows(AtspiAccessible* list, const AccessibleGeometry& g, int depth) {
        auto count = child_count(list, budget_);
        if (!count || *count <= 0) return;
        const long top = popup_.y - kOpenerReach, bottom = popup_.y + popup_.height + kOpenerReach;
        struct Row {
            AccessiblePtr node;
            std::optional<ElementRect> extents;  // in the window's units
            std::optional<ElementRect> rect;     // device pixels
        };
        auto row = [&](gint i) {
            ++looked_;
            Row r{child_at(list, i, budget_), std::nullopt, std::nullopt};
            if (r.node) r.extents = extents_of(r.node.get(), budget_);
            if (r.extents) r.rect = g.to_screen(*r.extents);
            return r;
        };
        // The first row that does not end above the reach; a row without a place counts as above.
        gint low = 0, high = *count;
        while (low < high && looked_ < kMaxLooked && !budget_.spent()) {
            const gint mid = low + (high - low) / 2;
            const Row r = row(mid);
            if (!r.rect || r.rect->bottom < top)
                low = mid + 1;
            else
                high = mid;
        }
        for (gint i = low, rows = 0; i < *count && rows < kMaxRowsRead && looked_ < kMaxLooked && !done_; ++i, ++rows) {
            Row r = row(i);
            if (!r.node || !r.rect) continue;
            if (r.rect->top > bottom) break;
            read(r.node.get(), g, r.extents, false, depth + 1);
        }
    }

    // A menu whose first items have no place is not open: nothing of it is drawn (an item may
    // be hidden in an open one). An office suite keeps a second, hidden menu bar of several
    // hundred items beside the one it shows.
    bool closed_menu(AtspiAccessible* node, AtspiRole role) {
        constexpr gint kItemsLookedAt = 3;
        if (role != ATSPI_ROLE_MENU && role != ATSPI_ROLE_POPUP_MENU) return false;
        auto count = child_count(node, budget_);
        if (!count || *count == 0) return false;
        for (gint i = 0; i < std::min(*count, kItemsLookedAt); ++i)
            if (AccessiblePtr item = child_at(node, i, budget_); !item || extents_of(item.get(), budget_)) return false;
        return true;
    }

    DeviceBox popup_;
    CallBudget& budget_;
    std::vector<PopupItem>& out_;
    int looked_ = 0;
    bool done_ = false;
};

}  // namespace

std::vector<PopupItem> read_popup_items(AtspiAccessible* window, const AccessibleGeometry& geometry,
                                        const DeviceBox& popup, CallBudget& budget) {
    std::vector<PopupItem> out;
    PopupReader(popup, budget, out).read(window, geometry, extents_of(window, budget), false, 0);
    return out;
}

std::vector<std::size_t> items_at(const std::vector<PopupItem>& items, std::int32_t x, std::int32_t y) {
    std::vector<std::size_t> chain;
    std::optional<std::size_t> deepest;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (inside(items[i].rect, x, y) && (!deepest || items[i].depth >= items[*deepest].depth)) deepest = i;
    if (!deepest) return chain;
    chain.push_back(*deepest);
    int depth = items[*deepest].depth;
    for (std::size_t j = *deepest; j-- > 0;) {
        if (items[j].depth >= depth) continue;
        depth = items[j].depth;
        if (inside(items[j].rect, x, y)) chain.insert(chain.begin(), j);
    }
    return chain;
}

std::optional<std::string> item_name_at(const std::vector<PopupItem>& items, std::int32_t x, std::int32_t y) {
    const auto chain = items_at(items, x, y);
    for (auto k = chain.rbegin(); k != chain.rend(); ++k) {
        const PopupItem& item = items[*k];
        if (own_name(item.name)) return item.name;
        if (!is_item(item.role)) continue;
        for (std::size_t j = *k + 1; j < items.size() && items[j].depth > item.depth; ++j)
            if (own_name(items[j].name)) return items[j].name;
    }
    return std::nullopt;
}

}  // namespace pv::platform::linux_impl
