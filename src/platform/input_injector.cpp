/*
 * Fallback injector for a desktop without synthetic input: move, button, wheel and key calls all
 * answer false, so callers learn no event was injected.
 */
#include "platform/input_injector.hpp"

#include <memory>

namespace pv::platform {

namespace {

class NoInjection final : public InputInjector {
public:
    bool move_to(double, double) override { return false; }
    bool button(MouseButton, bool) override { return false; }
    bool wheel_down() override { return false; }
    bool key(InjectedKey, bool) override { return false; }
};

}  // namespace

std::shared_ptr<InputInjector> no_input_injector() { return std::make_shared<NoInjection>(); }

}  // namespace pv::platform
