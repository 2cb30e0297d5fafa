#include "replay/paste_text.hpp"

namespace pv::replay {

using platform::InjectedKey;

void paste_text(ReplayPorts& ports, const std::string& text) {
    if (!ports.clipboard->set_text(text)) return;
    ports.clock->sleep_ms(200);
    auto& in = *ports.input;
    if (!in.key(InjectedKey::LeftControl, true)) return;
    ports.clock->sleep_ms(50);
    bool pasted = in.key(InjectedKey::V, true);
    if (pasted) {
        ports.clock->sleep_ms(50);
        pasted = in.key(InjectedKey::V, false);
        if (pasted) ports.clock->sleep_ms(50);
    }
    // A Control left down would turn the user's next keys into shortcuts.
    in.key(InjectedKey::LeftControl, false);
}

}  // namespace pv::replay
