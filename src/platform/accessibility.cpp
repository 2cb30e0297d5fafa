#include "platform/accessibility.hpp"

#include <memory>
#include <utility>

#include "platform/installed.hpp"

namespace pv::platform {

namespace {

class NoTree final : public Accessibility {
public:
    std::optional<std::vector<NamedElement>> find_named_elements(const std::string&, int, int,
                                                                 std::chrono::milliseconds) override {
        return std::nullopt;
    }
};

Installed<Accessibility, NoTree> g_tree;
}  // namespace

std::shared_ptr<Accessibility> no_accessibility() { return std::make_shared<NoTree>(); }

std::shared_ptr<Accessibility> accessibility() { return g_tree.get(); }

void set_accessibility(std::shared_ptr<Accessibility> tree) { g_tree.set(std::move(tree)); }

}  // namespace pv::platform
