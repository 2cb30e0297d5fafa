#pragma once
// The desktop's accessibility tree: named elements and their screen rectangles.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pv::platform {

// Device pixels of the screen (as the X server counts them, also on a scaled screen); right and
// bottom are inclusive edges.
struct ElementRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const ElementRect&) const = default;
};

struct NamedElement {
    std::string name;
    ElementRect rect;
    // A top-level window (its frame). A window alone in its list exposes nothing named below
    // its frame: a page whose browser built no tree, a drawn canvas.
    bool window = false;
    bool operator==(const NamedElement&) const = default;
};

// What a click at a screen point would reach.
struct PointHit {
    // From the top-level window there down to the deepest element, with names (maybe empty)
    // and rectangles as find_named_elements reports them.
    std::vector<NamedElement> path;
    // How far those elements are drawn from where their rectangles say (x, y; device pixels):
    // not zero where a toolkit inside another reports its own origin for the place its host
    // gave it.
    std::int32_t drawn_dx = 0;
    std::int32_t drawn_dy = 0;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;
    // One search, without waiting or retrying: depth first from the desktop's root (depth 1,
    // each element before its children, down to depth `search_depth`), for the first element
    // whose name in lowercase contains `name_lower`. Found: its named elements in pre-order,
    // the found element first when it has a name, down to `collect_depth` levels below it;
    // elements whose name is empty or whose rectangle cannot be read are left out. The found
    // element is marked as a window when it is a top-level window.
    // Not found, the tree cannot be reached, or `budget` ran out first: none. The search gives
    // up once `budget` has passed, wherever it is; with none it finds nothing.
    virtual std::optional<std::vector<NamedElement>> find_named_elements(const std::string& name_lower,
                                                                         int search_depth, int collect_depth,
                                                                         std::chrono::milliseconds budget) = 0;
    // The elements drawn at the screen point (device pixels), in the top-level window on top
    // there. An empty path: no accessible window there. None: the tree cannot be reached, or
    // `budget` ran out first.
    virtual std::optional<PointHit> hit_test(std::int32_t x, std::int32_t y, std::chrono::milliseconds budget) = 0;
};

// The stand-in for a desktop that has none: it answers as the interface says of a missing one.
std::shared_ptr<Accessibility> no_accessibility();

}  // namespace pv::platform
