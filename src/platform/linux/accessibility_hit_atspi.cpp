#include "platform/linux/accessibility_hit_atspi.hpp"

#include <atspi/atspi.h>

#include <cmath>
#include <string>

#include "platform/linux/atspi_connection.hpp"
#include "platform/linux/atspi_point_reads.hpp"
#include "platform/linux/accessible_geometry.hpp"
#include "platform/linux/embedded_origin.hpp"
#include "platform/linux/popup_items_atspi.hpp"
#include "platform/linux/x11_window_boxes.hpp"
#include "platform/linux/x_display.hpp"
#include "platform/linux/x_window_at_point.hpp"

namespace pv::platform::linux_impl {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Deeper than any real toolkit's tree; a tree that points back at itself cannot run away.
constexpr int kMaxDepth = 64;
// Top-level windows looked at, over all applications.
constexpr int kMaxWindows = 256;

using Calls = CallBudget;

// The name as the lookup gives it, empty when it cannot be read.
std::string text_of(AtspiAccessible* node, Calls& calls) { return name_of(node, calls).value_or(""); }

AccessiblePtr child_at_point(AtspiAccessible* node, std::int32_t x, std::int32_t y, Calls& calls) {
    if (!calls.next()) return nullptr;
    return read_child_at_point(node, x, y);
}

// A top-level window with its frame in its own units and where those lie in device pixels.
struct TopWindow {
    AccessiblePtr node;
    ElementRect frame;
    AccessibleGeometry geometry;
    bool active = false;
};

}  // namespace

struct AtspiPointHit::Impl {
    milliseconds call_limit;
    Display* dpy = nullptr;
    std::string host;
    ~Impl() { close_x_display(dpy); }

    // The process whose window is on top at the point, when X tells.
    std::optional<unsigned long> process_at(std::int32_t x, std::int32_t y, bool& bare_desktop) {
        if (!dpy) {
            dpy = open_x_display();
            host = this_host();
        }
        if (!dpy) return std::nullopt;
        auto path = windows_at_point(dpy, x, y);
        bare_desktop = path.empty();
        for (::Window w : path) {
            auto owner = window_process(dpy, w);
            if (!owner) continue;
            // A number from another host means nothing here.
            if (owner->host == host) return owner->pid;
            break;
        }
        return std::nullopt;
    }

    // The popup on top at the point (a menu, a list), when one is: its process and client area.
    std::optional<std::pair<unsigned long, DeviceBox>> popup_at(std::int32_t x, std::int32_t y) {
        if (!dpy) return std::nullopt;
        ::Window top = top_window_at(dpy, x, y);
        if (top == None || !is_override_redirect(dpy, top)) return std::nullopt;
        auto owner = owner_process(dpy, top);
        auto boxes = window_boxes(dpy, top);
        if (!owner || owner->host != host || boxes.empty()) return std::nullopt;
        return std::pair{owner->pid, boxes.front()};
    }

    // The showing top-level windows of the process (of all, when unknown), with their geometry.
    std::vector<TopWindow> showing_windows(AtspiAccessible* desktop, std::optional<unsigned long> pid,
                                           X11WindowBoxes& boxes, Calls& calls) {
        std::vector<TopWindow> found;
        int looked = 0;
        if (!calls.next()) return found;
        GError* error = nullptr;
        gint apps = atspi_accessible_get_child_count(desktop, &error);
        if (error) {
            g_clear_error(&error);
            return found;
        }
        for (gint a = 0; a < apps && looked < kMaxWindows && calls.next(); ++a) {
            AccessiblePtr app(atspi_accessible_get_child_at_index(desktop, a, &error));
            if (error || !app || !calls.next()) {
                g_clear_error(&error);
                continue;
            }
            guint app_pid = atspi_accessible_get_process_id(app.get(), &error);
            if (error) {
                g_clear_error(&error);
                continue;
            }
            if (pid && app_pid != *pid) continue;
            if (!calls.next()) break;
            gint windows = atspi_accessible_get_child_count(app.get(), &error);
            if (error) {
                // A hung or gone application: the next one.
                g_clear_error(&error);
                continue;
            }
            for (gint w = 0; w < windows && looked < kMaxWindows && calls.next(); ++w, ++looked) {
                AccessiblePtr window(atspi_accessible_get_child_at_index(app.get(), w, &error));
                if (error) {
                    g_clear_error(&error);
                    break;
                }
                if (!window || !calls.next()) continue;
                AtspiStateSet* states = atspi_accessible_get_state_set(window.get());
                bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
                bool active = states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
                if (states) g_object_unref(states);
                if (!showing) continue;
                auto frame = extents_of(window.get(), calls);
                if (!frame) continue;
                const AccessibleGeometry geometry =
                    fit_geometry(*frame, boxes.of(app_pid, text_of(window.get(), calls)));
                found.push_back(TopWindow{std::move(window), *frame, geometry, active});
            }
        }
        return found;
    }
};

namespace {

// Of the windows, the one that holds the point: the first active one, else the first one.
std::optional<TopWindow> window_at(std::vector<TopWindow>& windows, std::int32_t x, std::int32_t y) {
    std::optional<TopWindow> found;
    for (auto& w : windows) {
        if (!inside(w.geometry.to_screen(w.frame), x, y)) continue;
        if (w.active) return std::move(w);
        if (!found) found = std::move(w);
    }
    return found;
}

// What a popup without a window of its own in the tree shows at the point, below the window of
// the application that holds it: that window, then the items holding the point.
std::optional<PointHit> popup_hit(std::vector<TopWindow>& windows, const DeviceBox& popup, std::int32_t x,
                                  std::int32_t y, Calls& calls) {
    for (auto& w : windows) {
        auto items = read_popup_items(w.node.get(), w.geometry, popup, calls);
        if (items.empty()) continue;
        PointHit out;
        out.path.push_back({text_of(w.node.get(), calls), w.geometry.to_screen(w.frame)});
        for (std::size_t i : items_at(items, x, y)) out.path.push_back({items[i].name, items[i].rect});
        return out;
    }
    return std::nullopt;
}

}  // namespace

AtspiPointHit::AtspiPointHit(milliseconds call_limit) : impl_(std::make_unique<Impl>()) {
    impl_->call_limit = call_limit;
}

AtspiPointHit::~AtspiPointHit() = default;

std::optional<PointHit> AtspiPointHit::hit(std::int32_t x, std::int32_t y, Clock::time_point deadline,
                                           X11WindowBoxes& boxes) {
    Calls calls(deadline, impl_->call_limit);
    bool bare_desktop = false;
    auto pid = impl_->process_at(x, y, bare_desktop);
    if (bare_desktop) return PointHit{};
    if (!calls.next()) return std::nullopt;
    handle_atspi_messages();
    AccessiblePtr desktop(atspi_get_desktop(0));
    if (!desktop) return std::nullopt;
    auto windows = impl_->showing_windows(desktop.get(), pid, boxes, calls);
    if (calls.spent()) return std::nullopt;
    if (auto popup = impl_->popup_at(x, y); popup && (!pid || popup->first == *pid)) {
        auto hit = popup_hit(windows, popup->second, x, y, calls);
        if (calls.spent()) return std::nullopt;
        if (hit) return hit;
    }
    auto window = window_at(windows, x, y);
    PointHit out;
    if (!window) return out;
    const AccessibleGeometry& g = window->geometry;
    out.path.push_back({text_of(window->node.get(), calls), g.to_screen(window->frame)});
    // The point in the application's units, and how far the current subtree is drawn from
    // where it reports itself.
    const DevicePoint in_app = g.to_accessible(x, y);
    EmbeddedOrigin origin;
    AccessiblePtr node = std::move(window->node);
    std::optional<ElementRect> node_rect = window->frame;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const DevicePoint asked = origin.asked(in_app);
        AccessiblePtr child = child_at_point(node.get(), asked.x, asked.y, calls);
        if (!child || child.get() == node.get()) break;
        auto rect = extents_of(child.get(), calls);
        if (rect && node_rect) origin = origin.below(*node_rect, *rect);
        std::string name = text_of(child.get(), calls);
        if (rect) out.path.push_back({std::move(name), g.to_screen(*rect)});
        node_rect = rect;
        node = std::move(child);
    }
    // Cut short, the path may end at a container above what is really there.
    if (calls.spent()) return std::nullopt;
    out.drawn_dx = static_cast<std::int32_t>(std::lround(static_cast<double>(origin.dx) * g.scale));
    out.drawn_dy = static_cast<std::int32_t>(std::lround(static_cast<double>(origin.dy) * g.scale));
    return out;
}

}  // namespace pv::platform::linux_impl
