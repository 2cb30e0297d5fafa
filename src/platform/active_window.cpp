#include "platform/active_window.hpp"

#include <memory>
#include <utility>

#include "platform/installed.hpp"

namespace pv::platform {

namespace {

class NoWindow final : public ActiveWindow {
public:
    std::optional<std::string> title() override { return std::nullopt; }
};

Installed<ActiveWindow, NoWindow> g_window;
}  // namespace

std::shared_ptr<ActiveWindow> no_active_window() { return std::make_shared<NoWindow>(); }

std::shared_ptr<ActiveWindow> active_window() { return g_window.get(); }

void set_active_window(std::shared_ptr<ActiveWindow> window) { g_window.set(std::move(window)); }

}  // namespace pv::platform
