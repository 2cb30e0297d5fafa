#pragma once
// X key symbols to Windows virtual-key codes, the codes the key names of the events log are
// keyed by. The symbol is read at level 0 so that Shift and Caps Lock never change it; the
// keypad follows Num Lock the way Windows does. A symbol with no code (a Cyrillic or Greek
// letter, a German umlaut) takes the code of the key's place on the keyboard, as Windows does.
#include <cstdint>
#include <string_view>

namespace pv::platform::linux_impl {

struct KeyInfo {
    unsigned long level0 = 0;  // KeySym at level 0 of the event's group
    unsigned long level1 = 0;  // KeySym at level 1 (keypad digits, digits of AZERTY rows)
    unsigned keycode = 0;      // the X key code
    bool num_lock = false;
    std::uint32_t position_vk = 0;  // the code a US layout gives the key at this place, 0 if none
};

// The code a US layout gives the key that the keyboard map names so (its place: "AC01" is the
// first letter of the home row); 0 for the names outside the typing block.
std::uint32_t vk_of_position(std::string_view xkb_key_name);

// 0 when the key has no virtual-key code.
std::uint32_t vk_of_key(const KeyInfo& key);

}  // namespace pv::platform::linux_impl
