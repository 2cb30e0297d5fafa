#include "recording/key_names.hpp"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "platform/linux/keysym_vk.hpp"

namespace pv::test {
namespace {

using recording::key_name;

TEST(KeyName, TableOfCodes) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x08, "Backspace"},   {0x09, "Tab"},          {0x0D, "Enter"},        {0x13, "Pause"},
        {0x14, "CapsLock"},    {0x1B, "Escape"},       {0x20, " "},            {0x21, "PageUp"},
        {0x22, "PageDown"},    {0x23, "End"},          {0x24, "Home"},         {0x25, "ArrowLeft"},
        {0x26, "ArrowUp"},     {0x27, "ArrowRight"},   {0x28, "ArrowDown"},    {0x2C, "PrintScreen"},
        {0x2D, "Insert"},      {0x2E, "Delete"},       {0x30, "0"},            {0x39, "9"},
        {0x41, "a"},           {0x5A, "z"},            {0x5B, "Meta"},         {0x60, "Kp0"},
        {0x69, "Kp9"},         {0x6A, "KpMultiply"},   {0x6B, "KpPlus"},       {0x6D, "KpMinus"},
        {0x6E, "KpDelete"},    {0x6F, "KpDivide"},     {0x70, "F1"},           {0x7B, "F12"},
        {0x90, "NumLock"},     {0x91, "ScrollLock"},   {0xA0, "Shift"},        {0xA1, "Shift"},
        {0xA2, "Ctrl"},        {0xA3, "Ctrl"},         {0xA4, "Alt"},          {0xA5, "AltGr"},
        {0xBA, "SemiColon"},   {0xBB, "Equal"},        {0xBC, "Comma"},        {0xBD, "Minus"},
        {0xBE, "Dot"},         {0xBF, "Slash"},        {0xC0, "BackQuote"},    {0xDB, "LeftBracket"},
        {0xDC, "BackSlash"},   {0xDD, "RightBracket"}, {0xDE, "Quote"},        {0xE2, "IntlBackslash"},
        {92, "Unknown(92)"},   {173, "Unknown(173)"},  {0x6C, "Unknown(108)"}, {0x7C, "Unknown(124)"},
        {0x3A, "Unknown(58)"}, {0x40, "Unknown(64)"},  {0x5C, "Unknown(92)"},  {0, "Unknown(0)"},
    };
    for (const auto& [vk, name] : cases) EXPECT_EQ(key_name(vk), name) << vk;
}

// From X key symbols (level 0 and 1 of the key, as the keyboard map gives them) to the names of
// the log.
TEST(KeyName, FromXKeySymbols) {
    using platform::linux_impl::KeyInfo;
    using platform::linux_impl::vk_of_key;
    struct Case {
        KeyInfo key;
        const char* name;
    };
    const Case cases[] = {
        {{XK_a, XK_A, 38, false}, "a"},
        {{XK_A, XK_A, 38, false}, "a"},  // a map with capitals at level 0
        {{XK_1, XK_exclam, 10, false}, "1"},
        {{XK_ampersand, XK_1, 10, false}, "1"},  // AZERTY digit row
        {{XK_space, XK_space, 65, false}, " "},
        {{XK_Return, 0UL, 36, false}, "Enter"},
        {{XK_KP_Enter, 0UL, 104, true}, "Enter"},
        {{XK_Shift_L, 0UL, 50, false}, "Shift"},
        {{XK_Shift_R, 0UL, 62, false}, "Shift"},
        {{XK_Control_R, 0UL, 105, false}, "Ctrl"},
        {{XK_Alt_L, XK_Meta_L, 64, false}, "Alt"},
        {{XK_ISO_Level3_Shift, 0UL, 108, false}, "AltGr"},
        {{XK_Super_L, 0UL, 133, false}, "Meta"},
        {{XK_Super_R, 0UL, 134, false}, "Unknown(92)"},
        {{XK_less, XK_greater, 94, false}, "IntlBackslash"},
        {{XK_semicolon, XK_colon, 47, false}, "SemiColon"},
        {{XK_grave, XK_asciitilde, 49, false}, "BackQuote"},
        {{XK_apostrophe, XK_quotedbl, 48, false}, "Quote"},
        {{XK_F12, 0UL, 96, false}, "F12"},
        {{XF86XK_AudioMute, 0UL, 121, false}, "Unknown(173)"},
        // The keypad follows Num Lock.
        {{XK_KP_End, XK_KP_1, 87, true}, "Kp1"},
        {{XK_KP_End, XK_KP_1, 87, false}, "End"},
        {{XK_KP_Insert, XK_KP_0, 90, true}, "Kp0"},
        {{XK_KP_Insert, XK_KP_0, 90, false}, "Insert"},
        {{XK_KP_Delete, XK_KP_Decimal, 91, true}, "KpDelete"},
        {{XK_KP_Delete, XK_KP_Decimal, 91, false}, "Delete"},
        {{XK_KP_Begin, XK_KP_5, 84, false}, "Unknown(12)"},
        {{XK_KP_Add, XK_KP_Add, 86, false}, "KpPlus"},
        {{XK_KP_Divide, XK_KP_Divide, 106, true}, "KpDivide"},
    };
    for (const auto& c : cases) EXPECT_EQ(key_name(vk_of_key(c.key)), c.name) << c.key.level0;
    // A key with no code at all.
    EXPECT_EQ(vk_of_key({XK_oe, XK_OE, 200, false}), 0u);
}

// Symbols without a code of their own take the code of the key's place; symbols with one keep it.
TEST(KeyName, NonLatinLayoutsNameTheKeyByItsPlace) {
    using platform::linux_impl::KeyInfo;
    using platform::linux_impl::vk_of_key;
    using platform::linux_impl::vk_of_position;
    struct Case {
        KeyInfo key;
        const char* name;
    };
    const Case cases[] = {
        {{XK_Cyrillic_ef, XK_Cyrillic_EF, 38, false, vk_of_position("AC01")}, "a"},
        {{XK_Cyrillic_ha, XK_Cyrillic_HA, 34, false, vk_of_position("AD11")}, "LeftBracket"},
        {{XK_Greek_alpha, XK_Greek_ALPHA, 38, false, vk_of_position("AC01")}, "a"},
        {{XK_Greek_finalsmallsigma, XK_Greek_SIGMA, 25, false, vk_of_position("AD02")}, "w"},
        {{XK_udiaeresis, XK_Udiaeresis, 34, false, vk_of_position("AD11")}, "LeftBracket"},
        {{XK_plus, XK_asterisk, 35, false, vk_of_position("AD12")}, "RightBracket"},
        {{XK_ssharp, XK_question, 20, false, vk_of_position("AE11")}, "Minus"},
        {{XK_dead_circumflex, XK_degree, 49, false, vk_of_position("TLDE")}, "BackQuote"},
        // A German z sits where a US y is: its own symbol decides.
        {{XK_z, XK_Z, 29, false, vk_of_position("AD06")}, "z"},
        // An AZERTY digit key keeps its digit.
        {{XK_eacute, XK_2, 11, false, vk_of_position("AE02")}, "2"},
        {{XK_oe, XK_OE, 200, false, 0}, "Unknown(0)"},
    };
    for (const auto& c : cases) EXPECT_EQ(key_name(vk_of_key(c.key)), c.name) << c.key.level0;

    const std::pair<std::string_view, std::uint32_t> places[] = {
        {"AE01", '1'}, {"AE10", '0'}, {"AE12", 0xBB}, {"AD01", 'Q'}, {"AD10", 'P'}, {"AC09", 'L'},
        {"AC11", 0xDE}, {"AB01", 'Z'}, {"AB10", 0xBF}, {"BKSL", 0xDC}, {"LSGT", 0xE2},
        {std::string_view("TLDE", 4), 0xC0}, {std::string_view("AC01\0", 5), 'A'},
        {"AE13", 0}, {"AB11", 0}, {"AD00", 0}, {"AC1", 0}, {"SPCE", 0}, {"RTRN", 0}, {"", 0}, {"ACx1", 0},
    };
    for (const auto& [name, vk] : places) EXPECT_EQ(vk_of_position(name), vk) << name;
}

}  // namespace
}  // namespace pv::test
