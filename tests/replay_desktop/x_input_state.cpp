/*
 * Opens an Xlib connection of its own when constructed and closes it in the destructor. On each
 * down() call it reads the server's key bitmap and pointer button mask, then turns set keycodes
 * into keysym names and set buttons into numbers. When the display could not be opened, down()
 * returns one message line instead of a list.
 */
#include "x_input_state.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace pv::test {

struct XInputState::Impl {
    Display* dpy = nullptr;
};

XInputState::XInputState(const std::string& display) : impl_(std::make_unique<Impl>()) {
    impl_->dpy = XOpenDisplay(display.c_str());
}

XInputState::~XInputState() {
    if (impl_->dpy) XCloseDisplay(impl_->dpy);
}

bool XInputState::ok() const { return impl_->dpy != nullptr; }

std::vector<std::string> XInputState::down() {
    std::vector<std::string> out;
    Display* dpy = impl_->dpy;
    if (!dpy) return {"no connection to the X server"};
    char keys[32] = {};
    XQueryKeymap(dpy, keys);
    // The keymap is a 256-bit field in which keycode c is bit c%8 of byte c/8. For example, code
    // 38 is bit 6 of byte 4. X never assigns keycodes below 8.
    for (int code = 8; code < 256; ++code) {
        if (!(keys[code / 8] & (1 << (code % 8)))) continue;
        // Group 0, level 0 gives the unshifted keysym. A keycode with no symbol or no name is
        // reported by its number.
        const KeySym sym = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(code), 0, 0);
        const char* name = sym != NoSymbol ? XKeysymToString(sym) : nullptr;
        out.push_back(std::string("key ") + (name ? name : "code " + std::to_string(code)));
    }
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    const unsigned int buttons[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};
    for (int i = 0; i < 5; ++i)
        if (mask & buttons[i]) out.push_back("button " + std::to_string(i + 1));
    return out;
}

}  // namespace pv::test
