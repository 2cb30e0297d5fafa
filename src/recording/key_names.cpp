#include "recording/key_names.hpp"

namespace pv::recording {

// Hot: with the input callback (recorder.cpp).
[[gnu::hot]] std::string key_name(std::uint32_t vk) {
    if (vk >= 0x30 && vk <= 0x39) return std::string(1, static_cast<char>('0' + (vk - 0x30)));
    if (vk >= 0x41 && vk <= 0x5A) return std::string(1, static_cast<char>('a' + (vk - 0x41)));
    if (vk >= 0x60 && vk <= 0x69) return "Kp" + std::to_string(vk - 0x60);
    if (vk >= 0x70 && vk <= 0x7B) return "F" + std::to_string(vk - 0x70 + 1);
    switch (vk) {
        case 0x08: return "Backspace";
        case 0x09: return "Tab";
        case 0x0D: return "Enter";
        case 0x13: return "Pause";
        case 0x14: return "CapsLock";
        case 0x1B: return "Escape";
        case 0x20: return " ";
        case 0x21: return "PageUp";
        case 0x22: return "PageDown";
        case 0x23: return "End";
        case 0x24: return "Home";
        case 0x25: return "ArrowLeft";
        case 0x26: return "ArrowUp";
        case 0x27: return "ArrowRight";
        case 0x28: return "ArrowDown";
        case 0x2C: return "PrintScreen";
        case 0x2D: return "Insert";
        case 0x2E: return "Delete";
        case 0x5B: return "Meta";
        case 0x6A: return "KpMultiply";
        case 0x6B: return "KpPlus";
        case 0x6D: return "KpMinus";
        case 0x6E: return "KpDelete";
        case 0x6F: return "KpDivide";
        case 0x90: return "NumLock";
        case 0x91: return "ScrollLock";
        case 0xA0:
        case 0xA1: return "Shift";
        case 0xA2:
        case 0xA3: return "Ctrl";
        case 0xA4: return "Alt";
        case 0xA5: return "AltGr";
        case 0xBA: return "SemiColon";
        case 0xBB: return "Equal";
        case 0xBC: return "Comma";
        case 0xBD: return "Minus";
        case 0xBE: return "Dot";
        case 0xBF: return "Slash";
        case 0xC0: return "BackQuote";
        case 0xDB: return "LeftBracket";
        case 0xDC: return "BackSlash";
        case 0xDD: return "RightBracket";
        case 0xDE: return "Quote";
        case 0xE2: return "IntlBackslash";
        default: return "Unknown(" + std::to_string(vk) + ")";
    }
}

}  // namespace pv::recording
