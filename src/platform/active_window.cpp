#include "platform/active_window.hpp"

#include <mutex>
#include <utility>

namespace pv::platform {

namespace {
std::mutex g_mutex;
std::shared_ptr<ActiveWindow> g_window;

class NoWindow final : public ActiveWindow {
public:
    std::optional<std::string> title() override { return std::nullopt; }
};
}  // namespace

std::shared_ptr<ActiveWindow> active_window() {
    std::lock_guard<std::mutex> g(g_mutex);
    if (!g_window) g_window = std::make_shared<NoWindow>();
    return g_window;
}

void set_active_window(std::shared_ptr<ActiveWindow> window) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_window = std::move(window);
}

}  // namespace pv::platform
