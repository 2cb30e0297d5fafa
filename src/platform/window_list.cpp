#include "platform/window_list.hpp"

#include <memory>

namespace pv::platform {

namespace {

class NoWindows final : public WindowList {
public:
    std::vector<DesktopWindow> windows() override { return {}; }
    bool activate(std::uint64_t) override { return false; }
    std::optional<ElementRect> area(std::uint64_t) override { return std::nullopt; }
};

}  // namespace

std::shared_ptr<WindowList> no_window_list() { return std::make_shared<NoWindows>(); }

}  // namespace pv::platform
