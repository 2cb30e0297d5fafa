/*
 * Supplies the fallback accessibility for a desktop without a tree: NoTree answers none to every
 * search and hit test, whatever name, depths, point or budget it is given.
 */
#include "platform/accessibility.hpp"

#include <memory>

namespace pv::platform {

namespace {

class NoTree final : public Accessibility {
public:
    std::optional<std::vector<NamedElement>> find_named_elements(const std::string&, int, int,
                                                                 std::chrono::milliseconds) override {
        return std::nullopt;
    }
    std::optional<PointHit> hit_test(std::int32_t, std::int32_t, std::chrono::milliseconds) override {
        return std::nullopt;
    }
};

}  // namespace

// Each call returns a new NoTree owned by the pointer.
std::shared_ptr<Accessibility> no_accessibility() { return std::make_shared<NoTree>(); }

}  // namespace pv::platform
