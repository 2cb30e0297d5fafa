#include "platform/window_list.hpp"

#include <memory>
#include <utility>

#include "platform/installed.hpp"

namespace pv::platform {

namespace {

class NoWindows final : public WindowList {
public:
    std::vector<DesktopWindow> windows() override { return {}; }
    bool activate(std::uint64_t) override { return false; }
};

Installed<WindowList, NoWindows> g_list;
}  // namespace

std::shared_ptr<WindowList> no_window_list() { return std::make_shared<NoWindows>(); }

std::shared_ptr<WindowList> window_list() { return g_list.get(); }

void set_window_list(std::shared_ptr<WindowList> list) { g_list.set(std::move(list)); }

}  // namespace pv::platform
