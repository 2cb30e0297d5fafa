/*
 * Creates and owns bare X windows for desktop tests on a server with no window manager, through
 * one Xlib connection opened in the constructor. Every top-level window made is kept in a list and
 * destroyed, along with the connection, when the object goes. Callers check ok() first, since the
 * other methods use the connection as it is. Windows from make_window_latin1 stay unmapped until
 * map() is called; the others are mapped at once and flushed with XSync, so later requests on
 * other connections see them.
 */
#include "desktop/x_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace pv::test {

// The display may be null when the connection failed; windows lists only top-level windows, whose
// children go with them.
struct XWindows::Impl {
    Display* dpy = nullptr;
    std::vector<Window> windows;
};

XWindows::XWindows(const std::string& display) : impl_(std::make_unique<Impl>()) {
    impl_->dpy = XOpenDisplay(display.c_str());
}

XWindows::~XWindows() {
    // With no connection there are no windows to destroy either.
    if (!impl_->dpy) return;
    for (Window w : impl_->windows) XDestroyWindow(impl_->dpy, w);
    XCloseDisplay(impl_->dpy);
}

bool XWindows::ok() const { return impl_->dpy != nullptr; }

unsigned long XWindows::make_window(const std::string& title) {
    Display* d = impl_->dpy;
    // Fixed place and size, white background; a window manager may move it.
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0xffffff);
    Atom name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    XChangeProperty(d, w, name, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XMapWindow(d, w);
    XSync(d, False);
    impl_->windows.push_back(w);
    return w;
}

unsigned long XWindows::make_window_latin1(const std::string& latin1_title) {
    Display* d = impl_->dpy;
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0xffffff);
    // Only the old WM_NAME in STRING encoding, with no _NET_WM_NAME, to exercise a reader's
    // Latin-1 path.
    XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin1_title.data()), static_cast<int>(latin1_title.size()));
    XSync(d, False);
    impl_->windows.push_back(w);
    return w;
}

void XWindows::map(unsigned long window) {
    XMapWindow(impl_->dpy, window);
    XSync(impl_->dpy, False);
}

void XWindows::set_active(unsigned long window) {
    Display* d = impl_->dpy;
    Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    Window w = window;
    // Format 32 means Xlib reads one long, which a Window is.
    XChangeProperty(d, DefaultRootWindow(d), active, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&w), 1);
    XSync(d, False);
}

void XWindows::repeat_pointer_mapping() {
    Display* d = impl_->dpy;
    unsigned char map[256];
    // n is the number of buttons actually mapped, so the same map is set back unchanged.
    int n = XGetPointerMapping(d, map, sizeof map);
    XSetPointerMapping(d, map, n);
    XSync(d, False);
}

void XWindows::show_halves(std::uint32_t left_rgb, std::uint32_t right_rgb) {
    Display* d = impl_->dpy;
    int scr = DefaultScreen(d);
    int w = DisplayWidth(d, scr), h = DisplayHeight(d, scr);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = left_rgb;  // TrueColor 24-bit: the pixel is 0xRRGGBB
    Window full = XCreateWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                                CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    a.background_pixel = right_rgb;
    // A child of the full window, starting at w / 2 and taking the rest, so odd widths leave no
    // gap: 1921 wide gives 960 on the left and 961 on the right.
    Window right = XCreateWindow(d, full, w / 2, 0, static_cast<unsigned>(w - w / 2), static_cast<unsigned>(h), 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapWindow(d, right);
    // The child is mapped first so both halves show in the one map of the parent, which is raised
    // above everything.
    XMapRaised(d, full);
    XSync(d, False);
    // Only the parent is recorded; destroying it destroys the right half with it.
    impl_->windows.push_back(full);
}

}  // namespace pv::test
