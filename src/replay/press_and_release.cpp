/*
 * Sends one press or release of a mouse button or key through the injector, and builds a timed
 * press on press_and_release.
 */
#include "replay/press_and_release.hpp"

namespace pv::replay {

bool send_press(platform::InputInjector& input, const Pressable& what, bool press) {
    if (const auto* button = std::get_if<platform::MouseButton>(&what)) return input.button(*button, press);
    return input.key(std::get<platform::InjectedKey>(what), press);
}

bool press_for(ReplayPorts& ports, const Pressable& what, std::uint64_t hold_ms) {
    return press_and_release(*ports.input, what, [&] {
        ports.clock->sleep_ms(hold_ms);
        return true;
    });
}

}  // namespace pv::replay
