#pragma once
// X key symbols to Windows virtual-key codes, the codes the key names of the events log are
// keyed by. The symbol is read at level 0 so that Shift and Caps Lock never change it; the
// keypad follows Num Lock the way Windows does.
#include <cstdint>

namespace pv::platform::linux_impl {

struct KeyInfo {
    unsigned long level0 = 0;  // KeySym at level 0 of the event's group
    unsigned long level1 = 0;  // KeySym at level 1 (keypad digits, digits of AZERTY rows)
    unsigned keycode = 0;      // the X key code
    bool num_lock = false;
};

// 0 when the key has no virtual-key code.
std::uint32_t vk_of_key(const KeyInfo& key);

}  // namespace pv::platform::linux_impl
