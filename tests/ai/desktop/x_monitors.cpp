/*
 * Lets tests define RandR monitors on an X display and ask which window is under the pointer, with
 * the Xlib handle kept in a hidden Impl so callers never include X11 headers. The constructor
 * opens the display and the destructor closes it. Callers should check open() first, since
 * set_monitor and window_under_pointer return false or 0 when no display was opened.
 */
#include "desktop/x_monitors.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace pv::test {

struct XMonitors::Impl {
    Display* dpy = nullptr;
};

XMonitors::XMonitors(const std::string& display) : impl_(std::make_unique<Impl>()) {
    impl_->dpy = XOpenDisplay(display.c_str());
}

XMonitors::~XMonitors() {
    // A failed XOpenDisplay leaves dpy null, so there is nothing to close.
    if (impl_->dpy) XCloseDisplay(impl_->dpy);
}

bool XMonitors::open() const { return impl_->dpy != nullptr; }

bool XMonitors::set_monitor(const std::string& name, int x, int y, int w, int h, bool primary, bool over_output) {
    Display* dpy = impl_->dpy;
    if (!dpy) return false;
    XRRScreenResources* res = XRRGetScreenResources(dpy, DefaultRootWindow(dpy));
    if (!res) return false;
    // A monitor over an output needs at least one output to borrow, so a screen without outputs is
    // refused in both modes.
    if (res->noutput < 1) {
        XRRFreeScreenResources(res);
        return false;
    }
    // The count asks RandR for an outputs array of that size: one slot when the monitor covers an
    // output, none for a virtual monitor.
    XRRMonitorInfo* m = XRRAllocateMonitor(dpy, over_output ? 1 : 0);
    m->name = XInternAtom(dpy, name.c_str(), False);
    m->primary = primary;
    m->automatic = False;
    m->x = x;
    m->y = y;
    m->width = w;
    m->height = h;
    // The physical size is in millimetres from 25.4 mm per 96 pixels. For example, w = 1920 gives
    // 1920 * 254 / 960 = 508 mm.
    m->mwidth = w * 254 / 960;  // 96 dpi
    m->mheight = h * 254 / 960;
    if (over_output) m->outputs[0] = res->outputs[0];
    XRRSetMonitor(dpy, DefaultRootWindow(dpy), m);
    // Waits until the server has processed the request, so the monitor exists when the call
    // returns.
    XSync(dpy, False);
    XRRFreeMonitors(m);
    XRRFreeScreenResources(res);
    return true;
}

unsigned long XMonitors::window_under_pointer() {
    Display* dpy = impl_->dpy;
    if (!dpy) return 0;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    // child is the root's direct child that contains the pointer, or None (0) if there is none.
    return child;
}

}  // namespace pv::test
