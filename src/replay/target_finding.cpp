#include "replay/target_finding.hpp"

#include <algorithm>
#include <charconv>

#include "common/text.hpp"
#include "replay/checked_point.hpp"
#include "replay/press_and_release.hpp"
#include "replay/text_target.hpp"

namespace pv::replay {

using platform::MouseButton;

Point centre_of(const platform::ElementRect& r) {
    // In 64 bits: the sum cannot overflow, and the result always lies within 32 bits.
    auto mid = [](std::int64_t lo, std::int64_t hi) { return static_cast<std::int32_t>(lo + (hi - lo + 1) / 2); };
    return {mid(r.left, r.right), mid(r.top, r.bottom)};
}

namespace {

// The lookup's answer as the platform gives it, rectangles and all; empty when nothing is found.
std::vector<platform::NamedElement> named_elements(ReplayPorts& ports, const std::string& name) {
    const std::string needle = to_lower(name);
    const std::uint64_t start = ports.clock->now_ms();
    for (;;) {
        // The patience bounds the whole lookup: each search gets what is left of it.
        const std::uint64_t spent = ports.clock->now_ms() - start;
        const std::uint64_t left = spent < kLookupPatienceMs ? kLookupPatienceMs - spent : 0;
        auto found = ports.accessibility->find_named_elements(needle, kSearchDepth, kCollectDepth,
                                                              std::chrono::milliseconds(left));
        if (found) return std::move(*found);
        // The pauses end where the last search's share of the patience begins.
        const std::uint64_t now = ports.clock->now_ms() - start;
        if (now + kLastSearchMs >= kLookupPatienceMs) return {};
        ports.clock->sleep_ms(std::min(kLookupPollMs, kLookupPatienceMs - kLastSearchMs - now));
    }
}

// The first element whose name matches the label; null when none does.
const platform::NamedElement* first_match(const std::vector<platform::NamedElement>& elements,
                                          const std::string& label) {
    for (const auto& e : elements)
        if (names_match(e.name, label)) return &e;
    return nullptr;
}

}  // namespace

std::vector<ai::ScreenLabel> list_named_elements(ReplayPorts& ports, const std::string& name) {
    std::vector<ai::ScreenLabel> out;
    for (const auto& e : named_elements(ports, name)) {
        Point p = centre_of(e.rect);
        out.push_back({e.name, p.x, p.y});
    }
    return out;
}

bool names_match(const std::string& a, const std::string& b) {
    std::string la = to_lower(a), lb = to_lower(b);
    return contains(la, lb) || contains(lb, la);
}

std::optional<Point> find_element_point(ReplayPorts& ports, const std::string& label, const std::string& app) {
    const auto elements = named_elements(ports, app);
    if (const auto* e = first_match(elements, label)) return centre_of(e->rect);
    return std::nullopt;
}

std::string coordinate_text(double v) {
    // Fixed notation never uses an exponent; 1e308 needs 309 digits.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

namespace {

// `way` says how the target was found: "Accessibility", or "Screen text" for a bare window.
void write_found(ReplayPorts& ports, const char* way, const std::string& label, Point p) {
    ports.diagnostics->line(std::string(way) + " found '" + label + "' at (" + std::to_string(p.x) + ", " +
                            std::to_string(p.y) + ")");
}

void write_missed(ReplayPorts& ports, const std::string& label, double x, double y) {
    ports.diagnostics->line("Accessibility missed '" + label + "', using saved coordinates (" + coordinate_text(x) +
                            ", " + coordinate_text(y) + ")");
}

// The label's point in place of (x, y) when the lookup finds it: among the window's accessible
// elements (the point checked by a hit test), or, when the window exposes none below its frame,
// among the texts read in it.
void look_up(ReplayPorts& ports, const std::string& label, const std::string& app, double& x, double& y) {
    const auto elements = named_elements(ports, app);
    std::optional<Point> p;
    if (const auto* e = first_match(elements, label)) {
        write_found(ports, "Accessibility", label, centre_of(e->rect));
        p = checked_click_point(ports, *e);
    } else if (auto window = bare_window_area(ports, elements, app)) {
        p = find_text_point(ports, label, *window);
        if (p) write_found(ports, "Screen text", label, *p);
    }
    if (!p) return write_missed(ports, label, x, y);
    x = p->x;
    y = p->y;
}

// Press, 50 ms, release; a press that cannot be injected sends no release.
bool left_click(ReplayPorts& ports) { return press_for(ports, MouseButton::Left, 50); }

}  // namespace

bool click_element(ReplayPorts& ports, const std::string& label, const std::string& app, double x, double y) {
    look_up(ports, label, app, x, y);
    if (x == 0 && y == 0) return false;
    if (!ports.input->move_to(x, y)) return false;
    ports.clock->sleep_ms(100);
    return left_click(ports);
}

bool click_step_fallback(ReplayPorts& ports, const learning::BehaviorStep& step) {
    double x = step.click_x.value_or(0), y = step.click_y.value_or(0);
    const std::string app = app_name_from_title(step.window_title);
    if (!step.click_labels.empty()) look_up(ports, step.click_labels.front(), app, x, y);
    if (x == 0 && y == 0) return true;
    if (!ports.input->move_to(x, y)) return false;
    ports.clock->sleep_ms(150);
    if (!left_click(ports)) return false;
    // A double click at most, however many clicks were recorded.
    if (step.click_count >= 2) {
        ports.clock->sleep_ms(100);
        if (!left_click(ports)) return false;
    }
    return true;
}

}  // namespace pv::replay
