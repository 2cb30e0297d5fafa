#include "platform/input_injector.hpp"

#include <memory>
#include <utility>

#include "platform/installed.hpp"

namespace pv::platform {

namespace {

class NoInjection final : public InputInjector {
public:
    bool move_to(double, double) override { return false; }
    bool button(MouseButton, bool) override { return false; }
    bool wheel_down() override { return false; }
    bool key(InjectedKey, bool) override { return false; }
};

Installed<InputInjector, NoInjection> g_injector;
}  // namespace

std::shared_ptr<InputInjector> no_input_injector() { return std::make_shared<NoInjection>(); }

std::shared_ptr<InputInjector> input_injector() { return g_injector.get(); }

void set_input_injector(std::shared_ptr<InputInjector> injector) { g_injector.set(std::move(injector)); }

}  // namespace pv::platform
