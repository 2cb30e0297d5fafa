#pragma once
// Raw input events for feeding the input callback in tests.
#include "platform/input_source.hpp"

namespace pv::test {

inline platform::RawInput key(std::uint32_t vk, platform::RawInput::Kind kind = platform::RawInput::Kind::KeyDown) {
    platform::RawInput in;
    in.kind = kind;
    in.vk = vk;
    return in;
}
inline platform::RawInput move(double x, double y) {
    platform::RawInput in;
    in.kind = platform::RawInput::Kind::Move;
    in.x = x;
    in.y = y;
    return in;
}
inline platform::RawInput button(platform::MouseButton b, bool down = true) {
    platform::RawInput in;
    in.kind = down ? platform::RawInput::Kind::ButtonDown : platform::RawInput::Kind::ButtonUp;
    in.button = b;
    return in;
}
inline platform::RawInput wheel(int v, int h) {
    platform::RawInput in;
    in.kind = platform::RawInput::Kind::Wheel;
    in.wheel_notches = v;
    in.hwheel_notches = h;
    return in;
}

}  // namespace pv::test
