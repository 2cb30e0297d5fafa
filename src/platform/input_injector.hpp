#pragma once
// Synthetic input into the desktop, as if it came from the user's devices.
#include <memory>

#include "platform/mouse_button.hpp"

namespace pv::platform {

enum class InjectedKey { LeftControl, V, Return };

class InputInjector {
public:
    virtual ~InputInjector() = default;
    // Each call answers whether the event could be injected.
    // The pointer jumps to (x, y), in pixels from the top-left corner of the whole virtual desktop.
    virtual bool move_to(double x, double y) = 0;
    virtual bool button(MouseButton button, bool press) = 0;
    // One wheel movement of three notches towards the user (scrolling down), none sideways.
    virtual bool wheel_down() = 0;
    virtual bool key(InjectedKey key, bool press) = 0;
};

// The stand-in for a desktop that has none: it answers as the interface says of a missing one.
std::shared_ptr<InputInjector> no_input_injector();

}  // namespace pv::platform
