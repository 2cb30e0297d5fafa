/*
 * Gives the title of the window the window manager marks active. The display is opened on the
 * first call and kept. The root's _NET_ACTIVE_WINDOW gives the window in its first long, and that
 * window's title is read. The object's mutex serializes calls over the shared display.
 */
#include "platform/linux/active_window_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/linux/x_display.hpp"
#include "platform/linux/x_window_title.hpp"

namespace pv::platform::linux_impl {

struct X11ActiveWindow::Impl {
    Display* dpy = nullptr;
    Atom net_active = None;

    ~Impl() { close_x_display(dpy); }

    bool connect() {
        // A display already open is reused; a failed open leaves it null, so the next call tries
        // again.
        if (dpy) return true;
        dpy = open_x_display();
        if (!dpy) return false;
        net_active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
        return true;
    }
};

X11ActiveWindow::X11ActiveWindow() : impl_(std::make_unique<Impl>()) {}
X11ActiveWindow::~X11ActiveWindow() = default;

std::optional<std::string> X11ActiveWindow::title() {
    std::lock_guard<std::mutex> g(mutex_);
    Impl& s = *impl_;
    if (!s.connect()) return std::nullopt;
    auto active = read_window_list_property(s.dpy, DefaultRootWindow(s.dpy), s.net_active);
    // Fewer bytes than one long hold no window id.
    if (!active || active->size() < sizeof(long)) return std::nullopt;
    Window w = static_cast<Window>(*reinterpret_cast<const unsigned long*>(active->data()));
    if (w == None) return std::nullopt;
    return read_window_title(s.dpy, w);
}

}  // namespace pv::platform::linux_impl
