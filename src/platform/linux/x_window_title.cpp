#include "platform/linux/x_window_title.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstring>

#include "platform/linux/x_display.hpp"

namespace pv::platform::linux_impl {

namespace {
// Titles longer than this are cut by the readers anyway (511 UTF-16 units are at most 2044 bytes).
constexpr long kMaxTitleLongs = 1024;

std::optional<std::string> wm_name(Display* dpy, Window w) {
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
}  // namespace

std::optional<std::string> read_window_property(Display* dpy, Window w, Atom prop, Atom type, int format,
                                                long max_longs) {
    XErrorTrap trap(dpy);
    Atom actual = None;
    int actual_format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    int rc = XGetWindowProperty(dpy, w, prop, 0, max_longs, False, type, &actual, &actual_format, &n, &after,
                                &data);
    bool fine = trap.ok() && rc == Success && data && actual == type && actual_format == format;
    std::optional<std::string> out;
    if (fine) {
        std::size_t unit = format == 32 ? sizeof(long) : format / 8;
        out.emplace(reinterpret_cast<const char*>(data), n * unit);
    }
    if (data) XFree(data);
    return out;
}

std::optional<unsigned long> read_cardinal(Display* dpy, Window w, Atom prop) {
    auto bytes = read_window_property(dpy, w, prop, XA_CARDINAL, 32, 1);
    if (!bytes || bytes->size() < sizeof(unsigned long)) return std::nullopt;
    unsigned long v = 0;
    std::memcpy(&v, bytes->data(), sizeof v);
    return v & 0xFFFFFFFFul;
}

std::optional<std::string> read_window_list_property(Display* dpy, Window w, Atom prop) {
    // A desktop with thousands of windows is still far below this.
    constexpr long kMaxWindows = 1 << 16;
    return read_window_property(dpy, w, prop, XA_WINDOW, 32, kMaxWindows);
}

std::optional<std::string> read_window_title(Display* dpy, Window w) {
    Atom net_wm_name = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    if (auto name = read_window_property(dpy, w, net_wm_name, utf8, 8, kMaxTitleLongs)) return name;
    return wm_name(dpy, w);
}

std::optional<WindowArea> read_window_area(Display* dpy, Window w) {
    XErrorTrap trap(dpy);
    XWindowAttributes attrs;
    int x = 0, y = 0;
    Window child = None;
    if (!XGetWindowAttributes(dpy, w, &attrs) ||
        !XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child) || !trap.ok())
        return std::nullopt;
    return WindowArea{x, y, attrs.width, attrs.height};
}

}  // namespace pv::platform::linux_impl
