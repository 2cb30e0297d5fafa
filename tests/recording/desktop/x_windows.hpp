#pragma once
// Windows the desktop tests put on their X server, without a window manager: top-level windows
// with a title, the root's _NET_ACTIVE_WINDOW set the way a window manager would, and a
// full-screen window painted in two colours.
#include <cstdint>
#include <memory>
#include <string>

namespace pv::test {

class XWindows {
public:
    explicit XWindows(const std::string& display);
    ~XWindows();
    bool ok() const;
    // A new window with that _NET_WM_NAME (UTF-8); answers its id.
    unsigned long make_window(const std::string& title);
    // A window with only WM_NAME in Latin-1 bytes.
    unsigned long make_window_latin1(const std::string& latin1_title);
    // Shows a window made unmapped, so a window manager takes it in.
    void map(unsigned long window);
    void set_active(unsigned long window);
    // Sets the pointer's button map to the one it has: every client gets a MappingNotify.
    void repeat_pointer_mapping();
    // Covers the screen: left half one colour, right half another (0xRRGGBB).
    void show_halves(std::uint32_t left_rgb, std::uint32_t right_rgb);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::test
