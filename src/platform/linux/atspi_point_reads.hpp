#pragma once
// Single AT-SPI reads shared by the point queries; the caller sets the call's time-out first
// and holds the AT-SPI lock.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/accessibility.hpp"
#include "platform/linux/atspi_connection.hpp"

namespace pv::platform::linux_impl {

// The time of one point query, handed out call by call: each call gets what is left of the
// deadline, at most `limit`; none once it has passed.
class CallBudget {
public:
    explicit CallBudget(std::chrono::steady_clock::time_point deadline,
                        std::chrono::milliseconds limit = std::chrono::milliseconds::max())
        : deadline_(deadline), limit_(limit) {}
    // Before each call `pause` may hold the caller back to let another go first; the time it
    // holds it is not the caller's.
    CallBudget(std::chrono::steady_clock::time_point deadline, std::function<void()> pause,
               std::chrono::milliseconds limit = std::chrono::milliseconds::max())
        : deadline_(deadline), limit_(limit), pause_(std::move(pause)) {}
    bool next() {
        if (pause_) {
            const auto paused = std::chrono::steady_clock::now();
            pause_();
            deadline_ += std::chrono::steady_clock::now() - paused;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        if (left.count() < 1) {
            spent_ = true;
            return false;
        }
        timeout_ = std::min(left, limit_);
        set_atspi_call_timeout(timeout_);
        return true;
    }
    // The time the last call was given, for calls made without the library.
    std::chrono::milliseconds timeout() const { return timeout_; }
    // A call was refused for want of time.
    bool spent() const { return spent_; }

private:
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::milliseconds limit_;
    std::function<void()> pause_;
    std::chrono::milliseconds timeout_{0};
    bool spent_ = false;
};

// The element's name; none when it cannot be read.
std::optional<std::string> read_name(AtspiAccessible* node);

// The child of `node` at the screen point in the application's own units, as the application
// answers; null when it has none or cannot tell.
AccessiblePtr read_child_at_point(AtspiAccessible* node, std::int32_t x, std::int32_t y);

// The element's extents in the application's own units, right and bottom inclusive; none when
// empty, unreadable or parked far off (a closed GTK 3 menu puts its items at the minimum integer).
std::optional<ElementRect> read_extents(AtspiAccessible* node);

// The same reads and the tree's shape, each call given its time by `budget`: none (null) when
// it cannot be read or the budget is spent.
std::optional<std::string> name_of(AtspiAccessible* node, CallBudget& budget);
std::optional<ElementRect> extents_of(AtspiAccessible* node, CallBudget& budget);
std::optional<AtspiRole> role_of(AtspiAccessible* node, CallBudget& budget);
std::optional<gint> child_count(AtspiAccessible* node, CallBudget& budget);
// The name of the first element that labels it (its "labelled by" relation); none without one.
std::optional<std::string> label_name_of(AtspiAccessible* node, CallBudget& budget);
AccessiblePtr child_at(AtspiAccessible* node, gint index, CallBudget& budget);
AccessiblePtr parent_of(AtspiAccessible* node, CallBudget& budget);
// Whether it has a place on the screen at all (a GTK 4 stack's page has none).
bool has_place(AtspiAccessible* node);
// The layer it is drawn in: a GTK 4 popover's is the popup layer, wherever its window is.
std::optional<AtspiComponentLayer> layer_of(AtspiAccessible* node, CallBudget& budget);

// A name that GTK 4 makes up from the widget's class when it has none ("GtkPopoverMenu",
// "GtkBuiltinIcon", "AdwGizmo" for its companion library's widgets): nothing a user reads.
bool is_class_name(const std::string& name);
// Empty, only blanks (a label left without text), or a class name: no name a user saw.
bool names_nothing(const std::string& name);

}  // namespace pv::platform::linux_impl
