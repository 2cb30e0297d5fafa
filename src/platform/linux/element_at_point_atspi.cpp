#include "platform/linux/element_at_point_atspi.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "platform/linux/accessible_geometry.hpp"
#include "platform/linux/atspi_children_asked.hpp"
#include "platform/linux/atspi_connection.hpp"
#include "platform/linux/atspi_point_reads.hpp"
#include "platform/linux/embedded_origin.hpp"
#include "platform/linux/popup_items_atspi.hpp"
#include "platform/linux/popup_memory.hpp"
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
// A popup's reading as it opens, within this time. Read at once: the toolkits measured place
// their items before they show the window, and a popup moved later is read again.
constexpr auto kPopupReadBound = std::chrono::milliseconds(1000);
// GTK 4 puts a popover in its opener's tree 7-11 ms after its window shows (measured, 4.8),
// mostly before the reading's way down comes to the opener; if not, it is read again a few
// times while it finds nothing.
constexpr int kPopupRereads = 4;
constexpr auto kPopupRereadPause = std::chrono::milliseconds(25);

// Meeting the applications when popups start to be followed (a recording starts), within this
// time. An application answers its first calls from a new client only once it has sent that
// client its tree: the office suite takes 300-650 ms over its first two calls (up to about
// 400 ms each), more than a click's lookup has. A call waits no longer than its limit, so a
// hung application holds the bus from a click's lookup no longer than that.
constexpr auto kMeetBound = std::chrono::milliseconds(3000);
constexpr auto kMeetCallLimit = std::chrono::milliseconds(500);

using Budget = CallBudget;

// What the X server says of the window on top at the point.
struct UnderPointer {
    std::uint64_t window = 0;
    std::optional<unsigned long> pid;
    std::string title;
    bool popup = false;
    bool menu = false;   // a popup that says it is a menu or a list
    bool shown = false;  // still on the screen
    std::vector<DeviceBox> boxes;
    // The process's managed windows, to place its accessible windows when the one on top is a
    // popup without one of its own.
    std::vector<ClientWindow> app_windows;
};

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

AccessiblePtr child_at_point(AtspiAccessible* node, DevicePoint p, Budget& budget) {
    if (!budget.next()) return nullptr;
    return read_child_at_point(node, p.x, p.y);
}

// Whether `child` is drawn in a popup of its own though it lies in the window's tree: a GTK 4
// popover, counted from the corner of the widget that opened it and so sticking out of it.
bool is_popover(AtspiAccessible* child, const std::optional<ElementRect>& rect,
                const std::optional<ElementRect>& parent_rect, Budget& budget) {
    if (!rect || !parent_rect) return false;
    const bool sticks_out = rect->left < parent_rect->left || rect->top < parent_rect->top ||
                            rect->right > parent_rect->right || rect->bottom > parent_rect->bottom;
    return sticks_out && layer_of(child, budget) == ATSPI_LAYER_POPUP;
}

// An element on the way down, its extents as it reports them (none when unreadable), and the
// origin its subtree counts from.
struct Step {
    AccessiblePtr node;
    std::optional<ElementRect> rect;
    EmbeddedOrigin origin;
    std::optional<AtspiRole> role;  // read on the way down
};

// Whether `child` of `from`, reported as `rect`, holds the point `p` (the window's units); the
// step into it when it does.
std::optional<Step> step_into(const Step& from, AccessiblePtr child, const std::optional<ElementRect>& rect,
                              DevicePoint p) {
    if (!rect) return Step{std::move(child), std::nullopt, from.origin, std::nullopt};
    const EmbeddedOrigin origin = from.rect ? from.origin.below(*from.rect, *rect) : from.origin;
    const DevicePoint asked = origin.asked(p);
    if (!inside(*rect, asked.x, asked.y)) return std::nullopt;
    return Step{std::move(child), rect, origin, std::nullopt};
}

constexpr gint kMaxChildren = 64;

std::optional<Step> page_at(const Step& tabs, DevicePoint p, Budget& budget);

// The child whose extents hold the point, the last of them (drawn over the earlier ones),
// popovers left out; only among a few children. GTK 4 answers "accessible at point" only with
// children something has asked for before: reading them here also makes them known. An
// embedded toolkit's widgets do not answer it from their host either. A child that has no
// place of its own (a GTK 4 stack's page) stands for its children.
std::optional<Step> child_by_extents(const Step& from, DevicePoint p, Budget& budget, bool look_through = true) {
    std::optional<Step> found;
    auto count = child_count(from.node.get(), budget);
    if (!count || *count > kMaxChildren) return found;
    for (gint i = 0; i < *count; ++i) {
        AccessiblePtr child = child_at(from.node.get(), i, budget);
        if (!child) continue;
        auto r = extents_of(child.get(), budget);
        if (!r && look_through && !has_place(child.get())) {
            if (auto inner =
                    child_by_extents(Step{std::move(child), from.rect, from.origin, std::nullopt}, p, budget, false))
                found = std::move(inner);
        } else if (r && !is_popover(child.get(), r, from.rect, budget)) {
            if (auto step = step_into(from, std::move(child), r, p)) found = std::move(step);
        }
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
            found = child_by_extents(Step{std::move(tab), std::nullopt, tabs.origin, std::nullopt}, p, budget);
    return found;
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

// Where a search starts: an element with its extents and the geometry of its window.
struct Start {
    AccessiblePtr node;
    ElementRect rect;
    AccessibleGeometry geometry;
    AccessiblePtr app;
};

// An accessible window of the application under the pointer, with its frame and name.
struct AppWindow {
    AccessiblePtr node;
    ElementRect frame;
    std::string name;
    AccessiblePtr app;
};

// The top-level accessible windows of the process under the pointer (of every application when
// X names none).
std::vector<AppWindow> windows_of(AtspiAccessible* desktop, const UnderPointer& under, Budget& budget) {
    std::vector<AppWindow> windows;
    auto apps = child_count(desktop, budget);
    if (!apps) return windows;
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
            windows.push_back({std::move(window), *frame, std::move(name), ref(app.get())});
        }
    }
    return windows;
}

// The accessible window laid over the X window on top: its frame covers one of that window's
// boxes, at its own place or, when it is named by the window's title, at a shift (toolkits
// that count from their window).
std::optional<Start> laid_over(std::vector<AppWindow>& windows, const UnderPointer& under) {
    AppWindow* best = nullptr;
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
    if (!best) return std::nullopt;
    return Start{std::move(best->node), best->frame, best_geometry, std::move(best->app)};
}

// What a popup without an accessible window of its own shows (a menu, a list), found inside
// the application's windows; empty when none of them holds it.
std::vector<PopupItem> popup_items(const std::vector<AppWindow>& windows, const UnderPointer& under, Budget& budget) {
    if (!under.popup || under.boxes.empty()) return {};
    for (const auto& w : windows) {
        const AccessibleGeometry g = fit_geometry(w.frame, boxes_titled(under, w.name));
        auto items = read_popup_items(w.node.get(), g, under.boxes.front(), budget);
        if (!items.empty() || budget.spent()) return items;
    }
    return {};
}

// The showing window that holds the point, the active one first.
std::optional<Start> showing_window_at(std::vector<AppWindow>& windows, std::int32_t x, std::int32_t y,
                                       const UnderPointer& under, Budget& budget) {
    std::optional<Start> found;
    for (auto& w : windows) {
        const AccessibleGeometry g =
            fit_geometry(w.frame, under.app_windows.empty() ? under.boxes : boxes_titled(under, w.name));
        if (!inside(g.to_screen(w.frame), x, y)) continue;
        const States states = states_of(w.node.get(), budget);
        if (!states.showing) continue;
        if (states.active) return Start{std::move(w.node), w.frame, g, std::move(w.app)};
        if (!found) found = Start{std::move(w.node), w.frame, g, std::move(w.app)};
    }
    return found;
}

// Makes the applications on the desktop, and their windows, known to libatspi's copy of the
// tree: the calls of a first contact are made here rather than in a click's lookup.
void meet_applications(Budget& budget) {
    if (!budget.next()) return;
    handle_atspi_messages();
    AccessiblePtr desktop(atspi_get_desktop(0));
    if (!desktop) return;
    auto apps = child_count(desktop.get(), budget);
    for (gint a = 0; apps && a < *apps && !budget.spent(); ++a) {
        AccessiblePtr app = child_at(desktop.get(), a, budget);
        if (!app) continue;
        auto count = child_count(app.get(), budget);
        for (gint w = 0; count && w < *count && w < kMaxWindows && !budget.spent(); ++w)
            (void)child_at(app.get(), w, budget);
    }
}

// Whether the element's name tells the group a control is in rather than the control: a bar of
// several tools (the office suite's formula bar, whose Name Box has no name of its own), a status
// bar. Below it only a name found below counts. A bar of one tool is that tool (the suite's
// sidebar tabs).
bool names_a_group(AtspiAccessible* node, std::optional<AtspiRole> role, Budget& budget) {
    if (role == ATSPI_ROLE_STATUS_BAR) return true;
    if (role != ATSPI_ROLE_TOOL_BAR) return false;
    auto count = child_count(node, budget);
    return count && *count > 1;
}

// The name of the label beside a field that has none of its own (a dialog's spin buttons in the
// office suite, labelled by the text before them): what the user reads for it. Other elements
// without a name are not looked at, as most are containers.
std::optional<std::string> labelled_by(AtspiAccessible* node, std::optional<AtspiRole> role, Budget& budget) {
    switch (role.value_or(ATSPI_ROLE_INVALID)) {
        case ATSPI_ROLE_SPIN_BUTTON:
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_PASSWORD_TEXT:
        case ATSPI_ROLE_COMBO_BOX:
        case ATSPI_ROLE_SLIDER:
            return label_name_of(node, budget);
        default:
            return std::nullopt;
    }
}

// A name that says what the user saw: not one made up from a widget's class.
std::optional<std::string> shown_name(std::optional<std::string> name) {
    if (!name || names_nothing(*name)) return std::nullopt;
    return name;
}

// A page's or a window's own name is its title, not what was clicked in it (a browser's page
// gone inert under a dialog the press opened answers the page for the button).
bool titles_only(std::optional<AtspiRole> role) {
    if (!role) return false;
    switch (*role) {
        case ATSPI_ROLE_DOCUMENT_FRAME:
        case ATSPI_ROLE_DOCUMENT_WEB:
        case ATSPI_ROLE_DOCUMENT_TEXT:
        case ATSPI_ROLE_DOCUMENT_EMAIL:
        case ATSPI_ROLE_DOCUMENT_PRESENTATION:
        case ATSPI_ROLE_DOCUMENT_SPREADSHEET:
        case ATSPI_ROLE_FRAME:
        case ATSPI_ROLE_WINDOW:
            return true;
        default:
            return false;
    }
}

// The name `node` was clicked by, when it says what the user saw: its own, else for a field
// its label's.
std::optional<std::string> click_name(AtspiAccessible* node, std::optional<AtspiRole> role, Budget& budget) {
    if (titles_only(role)) return std::nullopt;
    if (auto name = shown_name(name_of(node, budget))) return name;
    return shown_name(labelled_by(node, role, budget));
}

// The nearest name above `answer`, short of `asked` and at most a few levels up: an answer to
// "accessible at point" may skip levels (a browser's select answers its unnamed list, inside
// the named combo box). Further up a name is a container's, and not worth the lookup's time.
std::optional<std::string> name_above(AtspiAccessible* answer, AtspiAccessible* asked, Budget& budget) {
    constexpr int kMaxLevelsUp = 6;
    AccessiblePtr node = ref(answer);
    for (int depth = 0; depth < kMaxLevelsUp; ++depth) {
        AccessiblePtr parent = parent_of(node.get(), budget);
        if (!parent || parent.get() == asked || parent.get() == node.get()) return std::nullopt;
        // The role only of a named one: most on the way are unnamed boxes. A page's title ends
        // the way: what lies above the page is not in it.
        if (auto name = shown_name(name_of(parent.get(), budget)))
            return titles_only(role_of(parent.get(), budget)) ? std::nullopt : name;
        node = std::move(parent);
    }
    return std::nullopt;
}

}  // namespace

struct AtspiElementAtPoint::Impl {
    Display* dpy = nullptr;
    std::string host;
    PopupMemory popups;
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
        out.window = top;
        {
            XWindowAttributes a;
            XErrorTrap trap(dpy);
            if (XGetWindowAttributes(dpy, top, &a) && trap.ok()) {
                out.popup = a.override_redirect;
                out.shown = a.map_state == IsViewable;
            }
        }
        out.menu = out.popup && is_menu_window(dpy, top);
        out.title = read_window_title(dpy, top).value_or("");
        out.boxes = window_boxes(dpy, top);
        auto process = owner_process(dpy, top);
        // A number from another host means nothing here.
        if (process && process->host == host) {
            out.pid = process->pid;
            out.app_windows = client_windows_of(dpy, process->pid);
        }
        return out;
    }
};

// Reads each menu as it opens, on a thread of its own, while popups are followed.
struct AtspiElementAtPoint::Follower {
    std::mutex m;
    std::condition_variable changed;
    bool on = false;
    bool stop = false;
    std::deque<std::uint64_t> notices;  // popups to read, in the order shown
    bool meet = false;                   // the applications are to be met first
    std::thread thread;
    // Clicks' lookups waiting for the bus: a reading lets them go first.
    std::atomic<int> lookups{0};
};

AtspiElementAtPoint::AtspiElementAtPoint() : impl_(std::make_unique<Impl>()), follower_(std::make_unique<Follower>()) {}

AtspiElementAtPoint::~AtspiElementAtPoint() {
    {
        std::lock_guard<std::mutex> g(follower_->m);
        follower_->stop = true;
    }
    follower_->changed.notify_all();
    if (follower_->thread.joinable()) follower_->thread.join();
}

void AtspiElementAtPoint::follow_popups(bool on) {
    std::deque<std::uint64_t> dropped;
    {
        std::lock_guard<std::mutex> g(follower_->m);
        follower_->on = on;
        follower_->meet = on;
        if (on && !follower_->thread.joinable()) follower_->thread = std::thread([this] { follow(); });
        if (!on) dropped.swap(follower_->notices);
    }
    for (std::uint64_t popup : dropped) impl_->popups.missed(popup);
    follower_->changed.notify_all();
}

void AtspiElementAtPoint::popup_shown(std::uint64_t popup, bool opened) {
    {
        std::lock_guard<std::mutex> g(follower_->m);
        if (!follower_->on) return;
        impl_->popups.expect(popup, opened);
        follower_->notices.push_back(popup);
    }
    follower_->changed.notify_all();
}

void AtspiElementAtPoint::follow() {
    Follower& f = *follower_;
    std::unique_lock<std::mutex> g(f.m);
    for (;;) {
        f.changed.wait(g, [&] { return f.stop || f.meet || !f.notices.empty(); });
        if (f.stop) break;
        if (f.meet) {
            f.meet = false;
            g.unlock();
            meet();
            g.lock();
            continue;
        }
        const std::uint64_t popup = f.notices.front();
        f.notices.pop_front();
        // A later notice of the same popup reads it again: this one is done by that one.
        const bool again = std::find(f.notices.begin(), f.notices.end(), popup) != f.notices.end();
        g.unlock();
        std::vector<PopupItem> items;
        if (!again) items = read_popup(popup);
        impl_->popups.read(popup, std::move(items));
        g.lock();
    }
    for (std::uint64_t popup : f.notices) impl_->popups.missed(popup);
    f.notices.clear();
}

// Between its calls the follower lets a click's lookup that waits for the bus go first: the
// lookup's time is short, and the follower's pauses do not count as its own.
void AtspiElementAtPoint::let_lookups_by(std::unique_lock<std::mutex>& bus) {
    if (follower_->lookups.load() == 0) return;
    bus.unlock();
    while (follower_->lookups.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bus.lock();
}

void AtspiElementAtPoint::meet() {
    std::unique_lock<std::mutex> g(atspi_lock());
    if (!connect_atspi_once()) return;
    Budget budget(std::chrono::steady_clock::now() + kMeetBound, [&] { let_lookups_by(g); }, kMeetCallLimit);
    meet_applications(budget);
}

std::vector<PopupItem> AtspiElementAtPoint::read_popup(std::uint64_t popup) {
    std::optional<UnderPointer> under;
    {
        std::lock_guard<std::mutex> g(mutex_);
        under = impl_->read(0, 0, popup);
    }
    if (!under || !under->menu || !under->shown) return {};
    std::unique_lock<std::mutex> g(atspi_lock());
    if (!connect_atspi_once()) return {};
    // The press on the opener that opened this popup goes first.
    Budget budget(std::chrono::steady_clock::now() + kPopupReadBound, [&] { let_lookups_by(g); });
    if (!budget.next()) return {};
    AccessiblePtr desktop(atspi_get_desktop(0));
    if (!desktop) return {};
    std::vector<PopupItem> items;
    // Not found, it is looked for again; a popup with an accessible window of its own laid over
    // it (Qt, the browsers) is not: it is read at the click.
    for (int attempt = 0; attempt <= kPopupRereads; ++attempt) {
        if (attempt > 0) {
            g.unlock();
            std::this_thread::sleep_for(kPopupRereadPause);
            g.lock();
        }
        handle_atspi_messages();
        auto windows = windows_of(desktop.get(), *under, budget);
        items = popup_items(windows, *under, budget);
        if (!items.empty() || budget.spent() || laid_over(windows, *under)) break;
    }
    // Cut short, it may miss what was pressed and so tell less than the reading at the click.
    if (budget.spent()) return {};
    return items;
}

std::optional<std::string> AtspiElementAtPoint::name_at(std::int32_t x, std::int32_t y, std::uint64_t top_window,
                                                        std::chrono::steady_clock::time_point deadline) {
    std::optional<UnderPointer> under;
    {
        std::lock_guard<std::mutex> g(mutex_);
        under = impl_->read(x, y, top_window);
    }
    if (!under) return std::nullopt;  // the bare desktop
    // What a popup showed when it opened, for one closed by the click itself (let go at once)
    // or not read in time now.
    auto remembered = [&]() -> std::optional<std::string> {
        if (!under->popup) return std::nullopt;
        return impl_->popups.name_at(under->window, x, y);
    };
    // A popup being read as it opened: that reading first. Come while the click waited (the
    // press followed the opening within the reading's time), it is what the popup shows.
    if (under->popup && impl_->popups.wait(under->window, deadline))
        if (auto name = remembered()) return name;
    follower_->lookups.fetch_add(1);
    std::lock_guard<std::mutex> g(atspi_lock());
    follower_->lookups.fetch_sub(1);
    if (!connect_atspi_once()) return remembered();
    Budget budget(deadline);
    if (!budget.next()) return remembered();
    handle_atspi_messages();
    AccessiblePtr desktop(atspi_get_desktop(0));
    if (!desktop) return remembered();
    auto windows = windows_of(desktop.get(), *under, budget);
    if (budget.spent()) return remembered();
    auto start = laid_over(windows, *under);
    if (!start && under->popup) {
        // Still open: what it shows now.
        if (under->shown) {
            auto items = popup_items(windows, *under, budget);
            if (budget.spent()) return remembered();
            if (auto name = item_name_at(items, x, y)) return name;
        }
        if (auto name = remembered()) return name;
        // What a menu covers is not what was clicked in it.
        if (under->menu) return std::nullopt;
    }
    if (!start) start = showing_window_at(windows, x, y, *under, budget);
    if (!start) return std::nullopt;
    const DevicePoint at = start->geometry.to_accessible(x, y);
    std::optional<std::string> deepest;
    Step step{std::move(start->node), start->rect, {}, std::nullopt};
    // Each element's role is read once, as the way comes to it.
    step.role = role_of(step.node.get(), budget);
    // Asked for the way to the point once, when a GTK 4 window does not know it yet.
    bool asked_children = !start->app;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        std::optional<Step> next;
        AccessiblePtr child = child_at_point(step.node.get(), step.origin.asked(at), budget);
        if (!child && !asked_children) {
            asked_children = true;
            if (made_by_gtk4(start->app.get(), budget) && ask_children_toward(step.node.get(), at.x, at.y, budget) > 0)
                child = child_at_point(step.node.get(), step.origin.asked(at), budget);
        }
        bool answered = false;
        if (child && child.get() != step.node.get()) {
            // Chromium answers a point at once from its last hit test and asks the page for
            // the next one behind the answer: right after a click elsewhere it gives the page
            // itself, or an element that no longer holds the point. Its children's extents
            // are current. A popup this very press opened is not what was pressed (a press in
            // a popup finds its own window on top): a popover over the widget that opened it
            // (GTK 4, also before its window is shown) gives way to what it covers.
            auto rect = extents_of(child.get(), budget);
            if (!rect || !is_popover(child.get(), rect, step.rect, budget))
                next = step_into(step, std::move(child), rect, at);
            answered = next.has_value();
        }
        if (!next) next = child_by_extents(step, at, budget);
        if (!next || next->node.get() == step.node.get()) break;
        next->role = role_of(next->node.get(), budget);
        // Nor a combo box's list drawn over the combo box (GTK 3).
        if (step.role == ATSPI_ROLE_COMBO_BOX && next->role == ATSPI_ROLE_MENU) break;
        if (names_a_group(step.node.get(), step.role, budget)) deepest.reset();
        if (auto name = click_name(next->node.get(), next->role, budget))
            deepest = std::move(name);
        else if (answered && !titles_only(next->role))
            if (auto above = name_above(next->node.get(), step.node.get(), budget)) deepest = std::move(above);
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
    meet_applications(budget);
}

}  // namespace pv::platform::linux_impl
