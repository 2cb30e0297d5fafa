#pragma once
// Global observation of the user's keyboard and mouse. The source only observes: input always
// reaches its target unchanged.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/mouse_button.hpp"

namespace pv::platform {

struct RawInput {
    enum class Kind { KeyDown, KeyUp, ButtonDown, ButtonUp, Move, Wheel };
    Kind kind = Kind::Move;
    // KeyDown/KeyUp: the Windows virtual-key code of the key; 0 when the key has none, and
    // then `keycode` (the platform's own number of the key) names it.
    std::uint32_t vk = 0;
    std::uint32_t keycode = 0;
    MouseButton button = MouseButton::Left;
    double x = 0;  // Move: pointer position in desktop pixels
    double y = 0;
    std::int32_t wheel_notches = 0;   // Wheel: vertical, positive away from the user
    std::int32_t hwheel_notches = 0;  // Wheel: horizontal
};

class InputSource {
public:
    virtual ~InputSource() = default;
    // Observes input and calls on_event on the calling thread for every event, for as long as
    // observation works, and on_caught_up each time it has handed over every event it has read
    // and is about to wait for more (after one event or after a batch of them). Answers false
    // at once when observation cannot be set up.
    virtual bool run(std::function<void(const RawInput&)> on_event, std::function<void()> on_caught_up) = 0;
};

// The stand-in for a desktop that has none: it answers as the interface says of a missing one.
std::shared_ptr<InputSource> no_input_source();

}  // namespace pv::platform
