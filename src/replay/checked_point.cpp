/*
 * Chooses where to click a found element by hit-testing points until one's hit path holds the
 * target. The centre is tried first. After it come the centre shifted by the drawing offset the
 * toolkit reported, then eight quarter points of the rectangle, each newly reported offset being
 * inserted right after the point that reported it. All tests share one clock budget, and each gets
 * only the time left.
 */
#include "replay/checked_point.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace pv::replay {

namespace {

bool reaches(const platform::PointHit& hit, const platform::NamedElement& target) {
    // A click reaches the target when the target is anywhere among the elements on the hit's path.
    return std::find(hit.path.begin(), hit.path.end(), target) != hit.path.end();
}

// A point a share of the way across the rectangle (quarters), in 64 bits.
Point within(const platform::ElementRect& r, int qx, int qy) {
    auto at = [](std::int64_t lo, std::int64_t hi, int q) {
        // Done in 64 bits so (hi - lo) * q cannot overflow; left 100, right 300 and q 1 give 150.
        return static_cast<std::int32_t>(lo + (hi - lo) * q / 4);
    };
    return {at(r.left, r.right, qx), at(r.top, r.bottom, qy)};
}

Point moved(Point p, const platform::PointHit& hit) {
    auto add = [](std::int32_t v, std::int32_t d) {
        // The sum is clamped so a large offset saturates at the int32 limits instead of wrapping.
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(v) + d, INT32_MIN, INT32_MAX));
    };
    return {add(p.x, hit.drawn_dx), add(p.y, hit.drawn_dy)};
}

std::string point_text(Point p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

}  // namespace

Point checked_click_point(ReplayPorts& ports, const platform::NamedElement& target) {
    const Point centre = centre_of(target.rect);
    const std::uint64_t start = ports.clock->now_ms();
    std::vector<Point> tried;
    // False once the point cannot be tested: the budget is spent or the tree cannot tell.
    auto test = [&](Point p, std::optional<platform::PointHit>& hit) {
        const std::uint64_t spent = ports.clock->now_ms() - start;
        // The time left becomes the next test's timeout; once none is left, no further test runs.
        if (spent >= kPointCheckBudgetMs) return false;
        tried.push_back(p);
        hit = ports.accessibility->hit_test(p.x, p.y, std::chrono::milliseconds(kPointCheckBudgetMs - spent));
        return hit.has_value();
    };
    std::optional<platform::PointHit> hit;
    // A centre that cannot be tested, or that reaches the target, is clicked as is.
    if (!test(centre, hit) || reaches(*hit, target)) return centre;
    // Where it is drawn first, if the toolkit there says its elements are elsewhere; then
    // quarters of its rectangle, the middle ones first.
    std::vector<Point> candidates;
    if (hit->drawn_dx != 0 || hit->drawn_dy != 0) candidates.push_back(moved(centre, *hit));
    static constexpr std::pair<int, int> kQuarters[] = {{2, 1}, {2, 3}, {1, 2}, {3, 2}, {1, 1}, {3, 1}, {1, 3}, {3, 3}};
    for (auto [qx, qy] : kQuarters) candidates.push_back(within(target.rect, qx, qy));
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Point p = candidates[i];
        // Points already tested are skipped, such as a quarter point equal to the shifted centre.
        if (std::find(tried.begin(), tried.end(), p) != tried.end()) continue;
        // A spent budget or a tree that cannot tell ends the search, falling back to the centre.
        if (!test(p, hit)) break;
        if (reaches(*hit, target)) {
            ports.diagnostics->line("A click at " + point_text(centre) + " would miss '" + target.name +
                                    "': clicking it at " + point_text(p));
            return p;
        }
        if (hit->drawn_dx != 0 || hit->drawn_dy != 0) {
            const Point there = moved(centre, *hit);
            // Each distinct shifted point is tried next, and only once.
            if (std::find(candidates.begin(), candidates.end(), there) == candidates.end())
                candidates.insert(candidates.begin() + static_cast<std::ptrdiff_t>(i) + 1, there);
        }
    }
    ports.diagnostics->line("No point of '" + target.name + "' was confirmed by a hit test: clicking its centre " +
                            point_text(centre));
    return centre;
}

}  // namespace pv::replay
