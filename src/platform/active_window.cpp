/*
 * Fallback foreground window for a desktop without one: its title is always none.
 */
#include "platform/active_window.hpp"

#include <memory>

namespace pv::platform {

namespace {

class NoWindow final : public ActiveWindow {
public:
    std::optional<std::string> title() override { return std::nullopt; }
};

}  // namespace

std::shared_ptr<ActiveWindow> no_active_window() { return std::make_shared<NoWindow>(); }

}  // namespace pv::platform
