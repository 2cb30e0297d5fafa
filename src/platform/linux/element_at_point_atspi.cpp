#include "platform/linux/element_at_point_atspi.hpp"

#include <atspi/atspi.h>


#include <memory>

#include "platform/linux/atspi_connection.hpp"
#include "platform/linux/x_display.hpp"
#include "platform/linux/x_window_at_point.hpp"

namespace pv::platform::linux_impl {

namespace {

// Deeper than any real toolkit's tree; a tree that points back at itself cannot run away.
constexpr int kMaxDepth = 64;
// Top-level windows looked at, over all applications.
constexpr int kMaxWindows = 256;

// Each call gets what is left of the query's time; none once it is spent.
class Budget {
public:
    explicit Budget(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {}
    bool next_call() {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        if (left.count() < 1) {
            spent_ = true;
            return false;
        }
        set_atspi_call_timeout(left);
        return true;
    }

    // A call was refused for want of time.
    bool spent() const { return spent_; }

private:
    std::chrono::steady_clock::time_point deadline_;
    bool spent_ = false;
};

std::optional<std::string> name_of(AtspiAccessible* node, Budget& budget) {
    if (!budget.next_call()) return std::nullopt;
    GError* error = nullptr;
    gchar* text = atspi_accessible_get_name(node, &error);
    std::optional<std::string> out;
    if (!error && text) out.emplace(text);
    g_free(text);
    g_clear_error(&error);
    return out;
}

struct WindowStates {
    bool showing = false;
    bool active = false;
};

WindowStates states_of(AtspiAccessible* node, Budget& budget) {
    WindowStates out;
    if (!budget.next_call()) return out;
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    if (!states) return out;
    out.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    out.active = atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
    g_object_unref(states);
    return out;
}

bool contains(AtspiAccessible* node, std::int32_t x, std::int32_t y, Budget& budget) {
    if (!budget.next_call()) return false;
    AtspiComponent* component = atspi_accessible_get_component_iface(node);
    if (!component) return false;
    GError* error = nullptr;
    gboolean in = atspi_component_contains(component, x, y, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    bool ok = !error && in;
    g_clear_error(&error);
    return ok;
}

AccessiblePtr child_at_point(AtspiAccessible* node, std::int32_t x, std::int32_t y, Budget& budget) {
    if (!budget.next_call()) return nullptr;
    AtspiComponent* component = atspi_accessible_get_component_iface(node);
    if (!component) return nullptr;
    GError* error = nullptr;
    AtspiAccessible* child = atspi_component_get_accessible_at_point(component, x, y, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    if (error) {
        g_clear_error(&error);
        if (child) g_object_unref(child);
        return nullptr;
    }
    return AccessiblePtr(child);
}

// The showing top-level window that contains the point: the first active one, else the first
// one; only windows of the process `pid` when it is known. The others are further down, or the
// application's inactive ones.
std::optional<AccessiblePtr> window_at(AtspiAccessible* desktop, std::int32_t x, std::int32_t y,
                                       std::optional<unsigned long> pid, Budget& budget) {
    std::optional<AccessiblePtr> found;
    int looked = 0;
    if (!budget.next_call()) return found;
    GError* error = nullptr;
    gint apps = atspi_accessible_get_child_count(desktop, &error);
    if (error) {
        g_clear_error(&error);
        return found;
    }
    for (gint a = 0; a < apps && looked < kMaxWindows; ++a) {
        if (!budget.next_call()) break;
        AccessiblePtr app(atspi_accessible_get_child_at_index(desktop, a, &error));
        if (error) {
            g_clear_error(&error);
            continue;
        }
        if (!app || !budget.next_call()) continue;
        if (pid) {
            guint app_pid = atspi_accessible_get_process_id(app.get(), &error);
            if (error) {
                g_clear_error(&error);
                continue;
            }
            if (app_pid != *pid) continue;
            if (!budget.next_call()) break;
        }
        gint windows = atspi_accessible_get_child_count(app.get(), &error);
        if (error) {
            // A hung or gone application: the next one.
            g_clear_error(&error);
            continue;
        }
        for (gint w = 0; w < windows && looked < kMaxWindows; ++w, ++looked) {
            if (!budget.next_call()) break;
            AccessiblePtr window(atspi_accessible_get_child_at_index(app.get(), w, &error));
            if (error) {
                g_clear_error(&error);
                break;
            }
            if (!window) continue;
            const WindowStates states = states_of(window.get(), budget);
            if (!states.showing || !contains(window.get(), x, y, budget)) continue;
            if (states.active) return window;
            if (!found) found = std::move(window);
        }
    }
    return found;
}

}  // namespace

struct AtspiElementAtPoint::Impl {
    Display* dpy = nullptr;
    std::string host;
    ~Impl() { close_x_display(dpy); }
};

AtspiElementAtPoint::AtspiElementAtPoint() : impl_(std::make_unique<Impl>()) {}
AtspiElementAtPoint::~AtspiElementAtPoint() = default;

std::optional<std::string> AtspiElementAtPoint::name_at(std::int32_t x, std::int32_t y, std::uint64_t /*top_window*/,
                                                        std::chrono::steady_clock::time_point deadline) {
    // Which process's window is on top there: windows further down did not get the click.
    std::optional<unsigned long> pid;
    {
        std::lock_guard<std::mutex> g(mutex_);
        Impl& s = *impl_;
        if (!s.dpy) {
            s.dpy = open_x_display();
            s.host = this_host();
        }
        if (s.dpy) {
            auto path = windows_at_point(s.dpy, x, y);
            if (path.empty()) return std::nullopt;  // the bare desktop
            for (Window w : path) {
                auto owner = window_process(s.dpy, w);
                if (!owner) continue;
                // A number from another host means nothing here.
                if (owner->host == s.host) pid = owner->pid;
                break;
            }
        }
    }
    std::lock_guard<std::mutex> g(atspi_lock());
    if (!connect_atspi_once()) return std::nullopt;
    Budget budget(deadline);
    if (!budget.next_call()) return std::nullopt;
    handle_atspi_messages();
    AccessiblePtr desktop(atspi_get_desktop(0));
    if (!desktop) return std::nullopt;
    auto window = window_at(desktop.get(), x, y, pid, budget);
    if (!window) return std::nullopt;
    std::optional<std::string> deepest;
    AccessiblePtr node = std::move(*window);
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        AccessiblePtr child = child_at_point(node.get(), x, y, budget);
        if (!child || child.get() == node.get()) break;
        if (auto name = name_of(child.get(), budget); name && !name->empty()) deepest = std::move(name);
        node = std::move(child);
    }
    // Cut short, the deepest name so far may be a container's, not the control's.
    if (budget.spent()) return std::nullopt;
    return deepest;
}

}  // namespace pv::platform::linux_impl
