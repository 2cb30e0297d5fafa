#pragma once
// Every key and button the replay presses goes down and up through here, so none stays down:
// the release goes out even when a stop or an error comes while it is held.
#include <cstdint>
#include <variant>

#include "platform/input_injector.hpp"
#include "replay/replay_ports.hpp"

namespace pv::replay {

using Pressable = std::variant<platform::MouseButton, platform::InjectedKey>;

// One press (or release) of `what`; whether it could be injected.
bool send_press(platform::InputInjector& input, const Pressable& what, bool press);

// Presses `what`, runs `held` (waits, other presses) and releases it; when `held` throws, the
// release goes out at once and the exception goes on. A press that cannot be injected sends
// nothing more and answers false; otherwise the answer is whether `held` answered true and the
// release could be injected.
template <class Held>
bool press_and_release(platform::InputInjector& input, const Pressable& what, Held&& held) {
    if (!send_press(input, what, true)) return false;
    bool kept = false;
    try {
        kept = held();
    } catch (...) {
        try {
            send_press(input, what, false);
        } catch (...) {
            // The first exception is the one that tells why.
        }
        throw;
    }
    const bool released = send_press(input, what, false);
    return kept && released;
}

// Press, `hold_ms`, release.
bool press_for(ReplayPorts& ports, const Pressable& what, std::uint64_t hold_ms);

}  // namespace pv::replay
