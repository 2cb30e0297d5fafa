#pragma once
// Finding a labelled element on the live desktop and clicking it, with the recorded point as
// the fallback.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ai/screen_label.hpp"
#include "learning/behavior_pattern.hpp"
#include "platform/accessibility.hpp"
#include "replay/replay_ports.hpp"

namespace pv::replay {

inline constexpr int kSearchDepth = 7;
inline constexpr int kCollectDepth = 8;
inline constexpr std::uint64_t kLookupPatienceMs = 2000;
// A lookup makes 21 searches when each answers at once; the last keeps kLastSearchMs of the
// patience for itself, so the pauses between them are a little under 100 ms.
inline constexpr int kLookupSearches = 21;
inline constexpr std::uint64_t kLastSearchMs = 100;
inline constexpr std::uint64_t kLookupPollMs = (kLookupPatienceMs - kLastSearchMs) / (kLookupSearches - 1);

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

// The centre of an element's rectangle, right and bottom counted inclusive.
Point centre_of(const platform::ElementRect& rect);

// The named elements under the first element whose name contains `name` (both lowercased),
// searched again every kLookupPollMs within 2000 ms; empty when none turns up.
std::vector<ai::ScreenLabel> list_named_elements(ReplayPorts& ports, const std::string& name);

// Two texts match when either, lowercased, contains the other.
bool names_match(const std::string& a, const std::string& b);

// The point of the first element of the application's window whose name matches the label.
std::optional<Point> find_element_point(ReplayPorts& ports, const std::string& label, const std::string& app);

// Clicks the label's element, or in a window without accessible content the label's text read
// off the screen, or (x, y) when neither is found; fails at (0, 0) and when an event cannot be
// injected.
bool click_element(ReplayPorts& ports, const std::string& label, const std::string& app, double x, double y);

// The last resort of a click step: the first click label's element (or its text, as in
// click_element) or the recorded point, clicked once or twice. Succeeds without clicking at (0, 0).
bool click_step_fallback(ReplayPorts& ports, const learning::BehaviorStep& step);

// A recorded coordinate as the diagnostic line shows it: shortest round-trip form, no
// decimal point when whole.
std::string coordinate_text(double v);

}  // namespace pv::replay
