#include "platform/linux/input_injector_xtest.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>

#include "platform/linux/x_display.hpp"

namespace pv::platform::linux_impl {

namespace {
// X numbers the wheel as buttons: 4 is one notch away from the user, 5 one notch towards.
constexpr unsigned kWheelDownButton = 5;
constexpr int kWheelNotches = 3;
}  // namespace

struct XTestInputInjector::Impl {
    Display* dpy = nullptr;

    ~Impl() { close_x_display(dpy); }

    bool connect() {
        if (dpy) return true;
        dpy = open_x_display();
        if (!dpy) return false;
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor)) {
            close_x_display(dpy);
            dpy = nullptr;
            return false;
        }
        // Our own events must not wait behind a grab of another client.
        XTestGrabControl(dpy, True);
        return true;
    }

    // Sends the request at once and tells whether the server took it.
    template <class Send>
    bool inject(Send send) {
        if (!connect()) return false;
        XErrorTrap trap(dpy);
        if (!send()) return false;
        return trap.ok();
    }

    bool key_event(KeySym sym, bool press) {
        if (!connect()) return false;
        KeyCode code = XKeysymToKeycode(dpy, sym);
        if (code == 0) return false;
        return inject([&] { return XTestFakeKeyEvent(dpy, code, press ? True : False, CurrentTime) != 0; });
    }
};

XTestInputInjector::XTestInputInjector() : impl_(std::make_unique<Impl>()) {}
XTestInputInjector::~XTestInputInjector() = default;

bool XTestInputInjector::move_to(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    // The protocol carries 16-bit coordinates; a point outside them is not on any desktop.
    double rx = std::round(x), ry = std::round(y);
    if (rx < -32768 || rx > 32767 || ry < -32768 || ry > 32767) return false;
    std::lock_guard<std::mutex> g(mutex_);
    Impl& s = *impl_;
    // Screen 0's root spans the whole virtual desktop: the monitors are regions of one screen.
    return s.inject([&] {
        return XTestFakeMotionEvent(s.dpy, 0, static_cast<int>(rx), static_cast<int>(ry), CurrentTime) != 0;
    });
}

bool XTestInputInjector::button(MouseButton button, bool press) {
    unsigned number = 1;
    switch (button) {
        case MouseButton::Left: number = 1; break;
        case MouseButton::Middle: number = 2; break;
        case MouseButton::Right: number = 3; break;
        case MouseButton::X1: number = 8; break;
        case MouseButton::X2: number = 9; break;
    }
    std::lock_guard<std::mutex> g(mutex_);
    Impl& s = *impl_;
    return s.inject([&] { return XTestFakeButtonEvent(s.dpy, number, press ? True : False, CurrentTime) != 0; });
}

bool XTestInputInjector::wheel_down() {
    std::lock_guard<std::mutex> g(mutex_);
    Impl& s = *impl_;
    return s.inject([&] {
        for (int i = 0; i < kWheelNotches; ++i) {
            if (!XTestFakeButtonEvent(s.dpy, kWheelDownButton, True, CurrentTime)) return false;
            if (!XTestFakeButtonEvent(s.dpy, kWheelDownButton, False, CurrentTime)) return false;
        }
        return true;
    });
}

bool XTestInputInjector::key(InjectedKey key, bool press) {
    KeySym sym = XK_Control_L;
    if (key == InjectedKey::V) sym = XK_v;
    if (key == InjectedKey::Return) sym = XK_Return;
    std::lock_guard<std::mutex> g(mutex_);
    return impl_->key_event(sym, press);
}

}  // namespace pv::platform::linux_impl
