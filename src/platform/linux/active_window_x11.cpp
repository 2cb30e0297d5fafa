#include "platform/linux/active_window_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/linux/x_display.hpp"

namespace pv::platform::linux_impl {

namespace {
// Titles longer than this are cut by the reader anyway (511 UTF-16 units are at most 2044 bytes).
constexpr long kMaxTitleLongs = 1024;
}  // namespace

struct X11ActiveWindow::Impl {
    Display* dpy = nullptr;
    Atom net_active = None, net_wm_name = None, utf8 = None;

    ~Impl() { close_x_display(dpy); }

    bool connect() {
        if (dpy) return true;
        dpy = open_x_display();
        if (!dpy) return false;
        net_active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
        net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
        utf8 = XInternAtom(dpy, "UTF8_STRING", False);
        return true;
    }

    // The property's bytes; none when it is missing, of another type, or the window is gone.
    std::optional<std::string> property(Window w, Atom prop, Atom type, int format) {
        XErrorTrap trap(dpy);
        Atom actual = None;
        int actual_format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        int rc = XGetWindowProperty(dpy, w, prop, 0, kMaxTitleLongs, False, type, &actual, &actual_format, &n,
                                    &after, &data);
        bool fine = trap.ok() && rc == Success && data && actual == type && actual_format == format;
        std::optional<std::string> out;
        if (fine) {
            std::size_t unit = format == 32 ? sizeof(long) : format / 8;
            out.emplace(reinterpret_cast<const char*>(data), n * unit);
        }
        if (data) XFree(data);
        return out;
    }

    std::optional<std::string> wm_name(Window w) {
        XErrorTrap trap(dpy);
        XTextProperty tp{};
        Status got = XGetWMName(dpy, w, &tp);
        if (!trap.ok() || !got || !tp.value) {
            if (tp.value) XFree(tp.value);
            return std::nullopt;
        }
        std::optional<std::string> out;
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(dpy, &tp, &list, &count) >= Success && list && count > 0) {
            out = std::string(list[0]);
        } else {
            out = std::string(reinterpret_cast<const char*>(tp.value), tp.nitems);
        }
        if (list) XFreeStringList(list);
        XFree(tp.value);
        return out;
    }
};

X11ActiveWindow::X11ActiveWindow() : impl_(std::make_unique<Impl>()) {}
X11ActiveWindow::~X11ActiveWindow() = default;

std::optional<std::string> X11ActiveWindow::title() {
    std::lock_guard<std::mutex> g(mutex_);
    Impl& s = *impl_;
    if (!s.connect()) return std::nullopt;
    auto active = s.property(DefaultRootWindow(s.dpy), s.net_active, XA_WINDOW, 32);
    if (!active || active->size() < sizeof(long)) return std::nullopt;
    Window w = static_cast<Window>(*reinterpret_cast<const unsigned long*>(active->data()));
    if (w == None) return std::nullopt;
    if (auto name = s.property(w, s.net_wm_name, s.utf8, 8)) return name;
    return s.wm_name(w);
}

}  // namespace pv::platform::linux_impl
