#include "platform/linux/keysym_vk.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace pv::platform::linux_impl {

namespace {

// The keypad's digits and decimal, with Num Lock on.
std::uint32_t keypad_number(unsigned long sym) {
    if (sym >= XK_KP_0 && sym <= XK_KP_9) return 0x60 + static_cast<std::uint32_t>(sym - XK_KP_0);
    if (sym == XK_KP_Decimal || sym == XK_KP_Separator) return 0x6E;
    return 0;
}

std::uint32_t vk_of_symbol(unsigned long sym) {
    if (sym >= XK_a && sym <= XK_z) return 0x41 + static_cast<std::uint32_t>(sym - XK_a);
    if (sym >= XK_A && sym <= XK_Z) return 0x41 + static_cast<std::uint32_t>(sym - XK_A);
    if (sym >= XK_0 && sym <= XK_9) return 0x30 + static_cast<std::uint32_t>(sym - XK_0);
    if (sym >= XK_F1 && sym <= XK_F24) return 0x70 + static_cast<std::uint32_t>(sym - XK_F1);
    switch (sym) {
        case XK_BackSpace: return 0x08;
        case XK_Tab:
        case XK_ISO_Left_Tab: return 0x09;
        case XK_Clear: return 0x0C;
        case XK_Return: return 0x0D;
        case XK_Pause: return 0x13;
        case XK_Caps_Lock: return 0x14;
        case XK_Escape: return 0x1B;
        case XK_space: return 0x20;
        case XK_Prior: return 0x21;
        case XK_Next: return 0x22;
        case XK_End: return 0x23;
        case XK_Home: return 0x24;
        case XK_Left: return 0x25;
        case XK_Up: return 0x26;
        case XK_Right: return 0x27;
        case XK_Down: return 0x28;
        case XK_Select: return 0x29;
        case XK_Execute: return 0x2B;
        case XK_Print:
        case XK_Sys_Req: return 0x2C;
        case XK_Insert: return 0x2D;
        case XK_Delete: return 0x2E;
        case XK_Help: return 0x2F;
        case XK_Super_L: return 0x5B;
        case XK_Super_R: return 0x5C;
        case XK_Menu: return 0x5D;
        case XK_Num_Lock: return 0x90;
        case XK_Scroll_Lock: return 0x91;
        case XK_Shift_L: return 0xA0;
        case XK_Shift_R: return 0xA1;
        case XK_Control_L: return 0xA2;
        case XK_Control_R: return 0xA3;
        case XK_Alt_L:
        case XK_Meta_L: return 0xA4;
        case XK_Alt_R:
        case XK_Meta_R:
        case XK_ISO_Level3_Shift:
        case XK_Mode_switch: return 0xA5;
        case XK_semicolon: return 0xBA;
        case XK_equal: return 0xBB;
        case XK_comma: return 0xBC;
        case XK_minus: return 0xBD;
        case XK_period: return 0xBE;
        case XK_slash: return 0xBF;
        case XK_grave:
        case XK_dead_grave: return 0xC0;
        case XK_bracketleft: return 0xDB;
        case XK_backslash: return 0xDC;
        case XK_bracketright: return 0xDD;
        case XK_apostrophe:
        case XK_dead_acute: return 0xDE;
        // The keypad's keys that do not depend on Num Lock.
        case XK_KP_Enter: return 0x0D;
        case XK_KP_Multiply: return 0x6A;
        case XK_KP_Add: return 0x6B;
        case XK_KP_Separator: return 0x6C;
        case XK_KP_Subtract: return 0x6D;
        case XK_KP_Divide: return 0x6F;
        // The keypad with Num Lock off: the navigation keys, as on Windows.
        case XK_KP_Insert: return 0x2D;
        case XK_KP_End: return 0x23;
        case XK_KP_Down: return 0x28;
        case XK_KP_Next: return 0x22;
        case XK_KP_Left: return 0x25;
        case XK_KP_Begin: return 0x0C;
        case XK_KP_Right: return 0x27;
        case XK_KP_Home: return 0x24;
        case XK_KP_Up: return 0x26;
        case XK_KP_Prior: return 0x21;
        case XK_KP_Delete: return 0x2E;
        // Browser and media keys.
        case XF86XK_Back: return 0xA6;
        case XF86XK_Forward: return 0xA7;
        case XF86XK_Refresh: return 0xA8;
        case XF86XK_Stop: return 0xA9;
        case XF86XK_Search: return 0xAA;
        case XF86XK_Favorites: return 0xAB;
        case XF86XK_HomePage: return 0xAC;
        case XF86XK_AudioMute: return 0xAD;
        case XF86XK_AudioLowerVolume: return 0xAE;
        case XF86XK_AudioRaiseVolume: return 0xAF;
        case XF86XK_AudioNext: return 0xB0;
        case XF86XK_AudioPrev: return 0xB1;
        case XF86XK_AudioStop: return 0xB2;
        case XF86XK_AudioPlay:
        case XF86XK_AudioPause: return 0xB3;
        case XF86XK_Mail: return 0xB4;
        case XF86XK_AudioMedia: return 0xB5;
        case XF86XK_Launch0: return 0xB6;
        case XF86XK_Launch1: return 0xB7;
        case XF86XK_Sleep: return 0x5F;
        default: return 0;
    }
}

constexpr unsigned kIsoExtraKeycode = 94;  // the 102nd key of ISO keyboards (evdev)

// The rows of the typing block ("AE01".. is the number row), as a US layout fills them.
constexpr unsigned char kNumberRow[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 0xBD, 0xBB};
constexpr unsigned char kTopRow[] = {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 0xDB, 0xDD};
constexpr unsigned char kHomeRow[] = {'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', 0xBA, 0xDE};
constexpr unsigned char kBottomRow[] = {'Z', 'X', 'C', 'V', 'B', 'N', 'M', 0xBC, 0xBE, 0xBF};

template <std::size_t N>
std::uint32_t in_row(std::string_view name, std::string_view prefix, const unsigned char (&codes)[N]) {
    if (name.size() != 4 || name.substr(0, 2) != prefix) return 0;
    if (name[2] < '0' || name[2] > '9' || name[3] < '0' || name[3] > '9') return 0;
    unsigned n = static_cast<unsigned>(name[2] - '0') * 10 + static_cast<unsigned>(name[3] - '0');
    return n >= 1 && n <= N ? codes[n - 1] : 0;
}

}  // namespace

std::uint32_t vk_of_position(std::string_view name) {
    // Key names are up to four characters, NUL-padded when shorter.
    if (auto nul = name.find('\0'); nul != std::string_view::npos) name = name.substr(0, nul);
    if (name == "TLDE") return 0xC0;
    if (name == "BKSL" || name == "AC12") return 0xDC;
    if (name == "LSGT") return 0xE2;
    if (std::uint32_t vk = in_row(name, "AE", kNumberRow)) return vk;
    if (std::uint32_t vk = in_row(name, "AD", kTopRow)) return vk;
    if (std::uint32_t vk = in_row(name, "AC", kHomeRow)) return vk;
    return in_row(name, "AB", kBottomRow);
}

std::uint32_t vk_of_key(const KeyInfo& key) {
    if (key.keycode == kIsoExtraKeycode) return 0xE2;
    if (key.num_lock) {
        if (std::uint32_t vk = keypad_number(key.level1)) return vk;
    }
    if (keypad_number(key.level0)) return keypad_number(key.level0);  // keypads that put digits first
    std::uint32_t vk = vk_of_symbol(key.level0);
    // Rows whose level 0 is punctuation and level 1 a digit (AZERTY): the digit's code.
    if ((vk == 0 || (vk >= 0xBA && vk <= 0xDE)) && key.level1 >= XK_0 && key.level1 <= XK_9)
        return 0x30 + static_cast<std::uint32_t>(key.level1 - XK_0);
    return vk != 0 ? vk : key.position_vk;
}

}  // namespace pv::platform::linux_impl
