#include "platform/linux/x_window_at_point.hpp"

#include <X11/Xatom.h>
#include <unistd.h>

#include "platform/linux/x_display.hpp"
#include "platform/linux/x_window_title.hpp"

namespace pv::platform::linux_impl {

namespace {
// Deeper than any real window tree; a broken one cannot keep us walking.
constexpr int kMaxDepth = 32;
}  // namespace

std::vector<Window> windows_at_point(Display* dpy, int x, int y) {
    std::vector<Window> path;
    Window root = DefaultRootWindow(dpy);
    Window w = root;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        int wx = 0, wy = 0;
        Window child = None;
        XErrorTrap trap(dpy);
        Bool same = XTranslateCoordinates(dpy, root, w, x, y, &wx, &wy, &child);
        if (!trap.ok() || !same || child == None) break;
        path.push_back(child);
        w = child;
    }
    return path;
}

std::optional<WindowProcess> window_process(Display* dpy, Window w) {
    Atom net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
    auto pid = read_cardinal(dpy, w, net_wm_pid);
    if (!pid) return std::nullopt;
    auto machine = read_window_property(dpy, w, XA_WM_CLIENT_MACHINE, XA_STRING, 8, 64);
    if (!machine) return std::nullopt;
    WindowProcess out;
    out.pid = *pid;
    out.host = std::move(*machine);
    while (!out.host.empty() && out.host.back() == '\0') out.host.pop_back();
    return out;
}

std::string this_host() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace pv::platform::linux_impl
