#include "platform/linux/element_at_point_atspi.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/linux/accessible_geometry.hpp"
#include "platform/linux/atspi_connection.hpp"
#include "platform/linux/atspi_point_reads.hpp"
#include "platform/linux/embedded_origin.hpp"
#include "platform/linux/x11_window_boxes.hpp"
#include "platform/linux/x_display.hpp"
#include "platform/linux/x_window_at_point.hpp"
#include "platform/linux/x_window_title.hpp"

namespace pv::platform::linux_impl {

namespace {

// Deeper than any real toolkit's tree; a tree that points back at itself cannot run away.
constexpr int kMaxDepth = 64;
// Top-level windows looked at, over all applications.
constexpr int kMaxWindows = 256;
// Elements looked at, per window, for an open menu or list.
constexpr int kMaxPopupSearch = 400;
constexpr int kMaxPopupDepth = 16;

using Budget = CallBudget;

// What the X server says of the window on top at the point.
struct UnderPointer {
    std::optional<unsigned long> pid;
    std::string title;
    bool popup = false;
    std::vector<DeviceBox> boxes;
    // The process's managed windows, to place its accessible windows when the one on top is a
    // popup without one of its own.
    std::vector<ClientWindow> app_windows;
};

std::optional<std::string> name_of(AtspiAccessible* node, Budget& budget) {
    if (!budget.next()) return std::nullopt;
    return read_name(node);
}

struct States {
    bool showing = false;
    bool active = false;
};

States states_of(AtspiAccessible* node, Budget& budget) {
    States out;
    if (!budget.next()) return out;
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    if (!states) return out;
    out.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    out.active = atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
    g_object_unref(states);
    return out;
}

std::optional<AtspiRole> role_of(AtspiAccessible* node, Budget& budget) {
    if (!budget.next()) return std::nullopt;
    GError* error = nullptr;
    AtspiRole role = atspi_accessible_get_role(node, &error);
    if (error) {
        g_clear_error(&error);
        return std::nullopt;
    }
    return role;
}

// The element's extents as its toolkit gives them, inclusive edges; none when empty.
std::optional<ElementRect> extents_of(AtspiAccessible* node, Budget& budget) {
    if (!budget.next()) return std::nullopt;
    return read_extents(node);
}

bool inside(const ElementRect& r, std::int32_t x, std::int32_t y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

AccessiblePtr child_at_point(AtspiAccessible* node, DevicePoint p, Budget& budget) {
    if (!budget.next()) return nullptr;
    return read_child_at_point(node, p.x, p.y);
}

std::optional<gint> child_count(AtspiAccessible* node, Budget& budget);
AccessiblePtr child_at(AtspiAccessible* node, gint index, Budget& budget);

// An element on the way down, its extents as it reports them (none when unreadable), and the
// origin its subtree counts from.
struct Step {
    AccessiblePtr node;
    std::optional<ElementRect> rect;
    EmbeddedOrigin origin;
};

// Whether `child` of `from`, reported as `rect`, holds the point `p` (the window's units); the
// step into it when it does.
std::optional<Step> step_into(const Step& from, AccessiblePtr child, const std::optional<ElementRect>& rect,
                              DevicePoint p) {
    if (!rect) return Step{std::move(child), std::nullopt, from.origin};
    const EmbeddedOrigin origin = from.rect ? from.origin.below(*from.rect, *rect) : from.origin;
    const DevicePoint asked = origin.asked(p);
    if (!inside(*rect, asked.x, asked.y)) return std::nullopt;
    return Step{std::move(child), rect, origin};
}

constexpr gint kMaxChildren = 64;

std::optional<Step> page_at(const Step& tabs, DevicePoint p, Budget& budget);

// The child whose extents hold the point, the last of them (drawn over the earlier ones); only
// among a few children. GTK 4 answers "accessible at point" only with children something has
// asked for before: reading them here also makes them known. An embedded toolkit's widgets do
// not answer it from their host either.
std::optional<Step> child_by_extents(const Step& from, DevicePoint p, Budget& budget) {
    std::optional<Step> found;
    auto count = child_count(from.node.get(), budget);
    if (!count || *count > kMaxChildren) return found;
    for (gint i = 0; i < *count; ++i) {
        AccessiblePtr child = child_at(from.node.get(), i, budget);
        if (!child) continue;
        if (auto r = extents_of(child.get(), budget))
            if (auto step = step_into(from, std::move(child), r, p)) found = std::move(step);
    }
    if (!found && *count > 0 && role_of(from.node.get(), budget) == ATSPI_ROLE_PAGE_TAB_LIST)
        found = page_at(from, p, budget);
    return found;
}

// A GTK 3 notebook's page is a child of its tab and lies outside the tab's extents: the page
// shown that holds the point, past its tab (whose name is not what was clicked in the page).
// Pages not shown have no place.
std::optional<Step> page_at(const Step& tabs, DevicePoint p, Budget& budget) {
    std::optional<Step> found;
    auto count = child_count(tabs.node.get(), budget);
    if (!count || *count > kMaxChildren) return found;
    for (gint i = 0; i < *count && !found; ++i)
        if (AccessiblePtr tab = child_at(tabs.node.get(), i, budget))
            found = child_by_extents(Step{std::move(tab), std::nullopt, tabs.origin}, p, budget);
    return found;
}

std::optional<gint> child_count(AtspiAccessible* node, Budget& budget) {
    if (!budget.next()) return std::nullopt;
    GError* error = nullptr;
    gint n = atspi_accessible_get_child_count(node, &error);
    if (error) {
        g_clear_error(&error);
        return std::nullopt;
    }
    return n;
}

AccessiblePtr child_at(AtspiAccessible* node, gint index, Budget& budget) {
    if (!budget.next()) return nullptr;
    GError* error = nullptr;
    AccessiblePtr child(atspi_accessible_get_child_at_index(node, index, &error));
    if (error) {
        g_clear_error(&error);
        return nullptr;
    }
    return child;
}

// The boxes of the process's managed windows titled `title`, else of all of them.
std::vector<DeviceBox> boxes_titled(const UnderPointer& under, const std::string& title) {
    std::vector<DeviceBox> titled, all;
    for (const auto& w : under.app_windows) {
        all.insert(all.end(), w.boxes.begin(), w.boxes.end());
        if (w.title == title) titled.insert(titled.end(), w.boxes.begin(), w.boxes.end());
    }
    return titled.empty() ? all : titled;
}

// Where a search starts: an element with its extents and the geometry of its window. A
// window's own name is not the name of what was clicked in it; an element found in a popup's
// place may be.
struct Start {
    AccessiblePtr node;
    ElementRect rect;
    AccessibleGeometry geometry;
    bool named_by_itself = false;
};

// Ways from a window to a menu bar's open menus and a combo box's open list; big lists and
// tables are not among them (a scroll pane or a viewport leads to them only through their own
// roles). The office suite keeps its menu bar in a scroll pane.
bool may_lead_to_popup(AtspiRole role) {
    switch (role) {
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
            return true;
        default:
            return false;
    }
}

// What holds the content of a popup below itself.
bool opens_popup(AtspiRole role) {
    return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU || role == ATSPI_ROLE_COMBO_BOX;
}

bool within(const ElementRect& r, const DeviceBox& b, long slack) {
    return r.left >= b.x - slack && r.top >= b.y - slack && r.right < b.x + b.width + slack &&
           r.bottom < b.y + b.height + slack;
}

// What is drawn in the popup window `popup` under the point, found inside the window `node`:
// the deepest element that lies within the popup and holds the point, in the first subtree
// that has one. Toolkits that keep a menu bar's menus below their items (GTK 3) or a combo
// box's list below the combo box give such popups no window of their own in the tree.
class PopupSearch {
public:
    PopupSearch(const AccessibleGeometry& g, const DeviceBox& popup, std::int32_t x, std::int32_t y, Budget& budget)
        : g_(g), popup_(popup), x_(x), y_(y), budget_(budget) {}

    struct Found {
        AccessiblePtr node;
        ElementRect rect;
    };

    // `in_menu`: below a menu or a combo box, where what lies in the popup is drawn in it;
    // elsewhere it is what the popup covers.
    Found find(AtspiAccessible* node, bool in_menu = false, int depth = 0) {
        Found found;
        auto count = child_count(node, budget_);
        if (!count) return found;
        for (gint i = 0; i < *count && looked_ < kMaxPopupSearch; ++i, ++looked_) {
            AccessiblePtr child = child_at(node, i, budget_);
            if (!child) continue;
            auto role = role_of(child.get(), budget_);
            if (!role) continue;
            const bool menu = in_menu || opens_popup(*role);
            if (menu) {
                if (auto r = extents_of(child.get(), budget_)) {
                    const ElementRect screen = g_.to_screen(*r);
                    if (inside(screen, x_, y_) && within(screen, popup_, 4 * static_cast<long>(g_.scale)))
                        found = {ref(child.get()), *r};
                }
            }
            if (depth + 1 < kMaxPopupDepth && (menu || may_lead_to_popup(*role)) && !closed_menu(child.get(), *role))
                if (Found deeper = find(child.get(), menu, depth + 1); deeper.node) found = std::move(deeper);
            // What the popup shows lies in one subtree; the rest of a large tree is not read.
            if (found.node) break;
        }
        return found;
    }

private:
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

    const AccessibleGeometry& g_;
    DeviceBox popup_;
    std::int32_t x_, y_;
    Budget& budget_;
    int looked_ = 0;
};

// The accessible window laid over the X window on top: its frame covers one of that window's
// boxes, at its own place or, when it is named by the window's title, at a shift (toolkits
// that count from their window). Failing that, for a popup, its open menu or list inside the
// application's windows; failing that, the showing window that holds the point (the active one
// first).
std::optional<Start> start_at(AtspiAccessible* desktop, std::int32_t x, std::int32_t y, const UnderPointer& under,
                              Budget& budget) {
    struct Window {
        AccessiblePtr node;
        ElementRect frame;
        std::string name;
    };
    std::vector<Window> windows;
    auto apps = child_count(desktop, budget);
    if (!apps) return std::nullopt;
    for (gint a = 0; a < *apps && windows.size() < kMaxWindows; ++a) {
        AccessiblePtr app = child_at(desktop, a, budget);
        if (!app) continue;
        if (under.pid) {
            if (!budget.next()) break;
            GError* error = nullptr;
            guint app_pid = atspi_accessible_get_process_id(app.get(), &error);
            if (error) {
                g_clear_error(&error);
                continue;
            }
            if (app_pid != *under.pid) continue;
        }
        // A hung or gone application answers no count: the next one.
        auto count = child_count(app.get(), budget);
        for (gint w = 0; count && w < *count && windows.size() < kMaxWindows; ++w) {
            AccessiblePtr window = child_at(app.get(), w, budget);
            if (!window) continue;
            auto frame = extents_of(window.get(), budget);
            if (!frame) continue;
            std::string name = name_of(window.get(), budget).value_or("");
            windows.push_back({std::move(window), *frame, std::move(name)});
        }
    }
    if (budget.spent()) return std::nullopt;

    // Laid over the window on top.
    Window* best = nullptr;
    AccessibleGeometry best_geometry;
    int best_score = 0;
    for (auto& w : windows) {
        const AccessibleGeometry g = fit_geometry(w.frame, under.boxes);
        bool over = false;
        for (const auto& b : under.boxes) over = over || covers(g, w.frame, b);
        const bool titled = !w.name.empty() && w.name == under.title;
        const bool in_place = g.dx == 0 && g.dy == 0;
        if (!over || (!in_place && !titled)) continue;
        const int score = 1 + 2 * titled + in_place;
        if (score > best_score) {
            best_score = score;
            best = &w;
            best_geometry = g;
        }
    }
    if (best) return Start{std::move(best->node), best->frame, best_geometry};

    if (under.popup && !under.boxes.empty()) {
        for (auto& w : windows) {
            const AccessibleGeometry g = fit_geometry(w.frame, boxes_titled(under, w.name));
            auto found = PopupSearch(g, under.boxes.front(), x, y, budget).find(w.node.get());
            if (found.node) return Start{std::move(found.node), found.rect, g, true};
        }
    }

    std::optional<Start> found;
    for (auto& w : windows) {
        const AccessibleGeometry g =
            fit_geometry(w.frame, under.app_windows.empty() ? under.boxes : boxes_titled(under, w.name));
        if (!inside(g.to_screen(w.frame), x, y)) continue;
        const States states = states_of(w.node.get(), budget);
        if (!states.showing) continue;
        if (states.active) return Start{std::move(w.node), w.frame, g};
        if (!found) found = Start{std::move(w.node), w.frame, g};
    }
    return found;
}

}  // namespace

struct AtspiElementAtPoint::Impl {
    Display* dpy = nullptr;
    std::string host;
    ~Impl() { close_x_display(dpy); }

    // Whether the window is still there; true without X.
    bool exists(std::uint64_t window) { return !dpy || !window_boxes(dpy, static_cast<Window>(window)).empty(); }

    // None on the bare desktop.
    std::optional<UnderPointer> read(std::int32_t x, std::int32_t y, std::uint64_t top_window) {
        UnderPointer out;
        if (!dpy) {
            dpy = open_x_display();
            host = this_host();
        }
        if (!dpy) return out;  // no X: every application's windows are in the running
        Window top = top_window != 0 ? static_cast<Window>(top_window) : top_window_at(dpy, x, y);
        if (top == None) return std::nullopt;
        out.popup = is_override_redirect(dpy, top);
        out.title = read_window_title(dpy, top).value_or("");
        out.boxes = window_boxes(dpy, top);
        // A popup may leave its process unnamed; the window it belongs to names it.
        auto process = window_process(dpy, top);
        if (!process) {
            Window parent = None;
            XErrorTrap trap(dpy);
            if (XGetTransientForHint(dpy, top, &parent) && trap.ok() && parent != None)
                process = window_process(dpy, parent);
        }
        // A number from another host means nothing here.
        if (process && process->host == host) {
            out.pid = process->pid;
            out.app_windows = client_windows_of(dpy, process->pid);
        }
        return out;
    }
};

AtspiElementAtPoint::AtspiElementAtPoint() : impl_(std::make_unique<Impl>()) {}
AtspiElementAtPoint::~AtspiElementAtPoint() = default;

std::optional<std::string> AtspiElementAtPoint::name_at(std::int32_t x, std::int32_t y, std::uint64_t top_window,
                                                        std::chrono::steady_clock::time_point deadline) {
    std::optional<UnderPointer> under;
    {
        std::lock_guard<std::mutex> g(mutex_);
        under = impl_->read(x, y, top_window);
    }
    if (!under) return std::nullopt;  // the bare desktop
    std::lock_guard<std::mutex> g(atspi_lock());
    if (!connect_atspi_once()) return std::nullopt;
    Budget budget(deadline);
    if (!budget.next()) return std::nullopt;
    handle_atspi_messages();
    AccessiblePtr desktop(atspi_get_desktop(0));
    if (!desktop) return std::nullopt;
    auto start = start_at(desktop.get(), x, y, *under, budget);
    if (!start) return std::nullopt;
    const DevicePoint at = start->geometry.to_accessible(x, y);
    std::optional<std::string> deepest;
    Step step{std::move(start->node), start->rect, {}};
    if (start->named_by_itself)
        if (auto name = name_of(step.node.get(), budget); name && !name->empty()) deepest = std::move(name);
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        std::optional<Step> next;
        if (AccessiblePtr child = child_at_point(step.node.get(), step.origin.asked(at), budget);
            child && child.get() != step.node.get()) {
            // Chromium answers a point at once from its last hit test and asks the page for
            // the next one behind the answer: right after a click elsewhere it gives the page
            // itself, or an element that no longer holds the point. Its children's extents
            // are current.
            auto rect = extents_of(child.get(), budget);
            next = step_into(step, std::move(child), rect, at);
        }
        if (!next) next = child_by_extents(step, at, budget);
        if (!next || next->node.get() == step.node.get()) break;
        if (auto name = name_of(next->node.get(), budget); name && !name->empty()) deepest = std::move(name);
        step = std::move(*next);
    }
    // Cut short, the deepest name so far may be a container's, not the control's.
    if (budget.spent()) return std::nullopt;
    // The window the press was made in closed meanwhile (a dialog's Cancel or OK): what was
    // clicked went with it, and what the search found is what lay below.
    if (top_window != 0) {
        std::lock_guard<std::mutex> g(mutex_);
        if (!impl_->exists(top_window)) return std::nullopt;
    }
    return deepest;
}

void AtspiElementAtPoint::get_ready(std::chrono::steady_clock::time_point deadline) {
    std::lock_guard<std::mutex> g(atspi_lock());
    if (!connect_atspi_once()) return;
    Budget budget(deadline);
    if (!budget.next()) return;
    handle_atspi_messages();
    AccessiblePtr desktop(atspi_get_desktop(0));
    if (!desktop) return;
    // An application's first answer waits behind what it sends at the first contact.
    auto apps = child_count(desktop.get(), budget);
    for (gint a = 0; apps && a < *apps && !budget.spent(); ++a)
        if (AccessiblePtr app = child_at(desktop.get(), a, budget)) (void)child_count(app.get(), budget);
}

}  // namespace pv::platform::linux_impl
