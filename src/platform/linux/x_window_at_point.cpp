/*
 * Finds X11 windows by screen position and by stacking order, and reads which process owns one.
 * Each query runs under an XErrorTrap, so a window destroyed in the middle of a query is skipped
 * rather than failing. top_window_at scans the root's children from the top down and descends into
 * a frame with client_in to reach the client window. shown_popups lists viewable override-redirect
 * windows, and owner_process reads _NET_WM_PID and WM_CLIENT_MACHINE through window_process,
 * falling back to the transient-for parent.
 */
#include "platform/linux/x_window_at_point.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>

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
        // Translating from the root into w reports which child of w lies under the point; stepping
        // into that child goes one level down, so path runs downward from the top level to the
        // deepest window there.
        Bool same = XTranslateCoordinates(dpy, root, w, x, y, &wx, &wy, &child);
        if (!trap.ok() || !same || child == None) break;
        path.push_back(child);
        w = child;
    }
    return path;
}

bool has_property(Display* dpy, Window w, Atom prop) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    XErrorTrap trap(dpy);
    // A zero-length read only asks whether the property exists; type comes back None when it does
    // not.
    int got = XGetWindowProperty(dpy, w, prop, 0, 0, False, AnyPropertyType, &type, &format, &n, &after, &data);
    if (data) XFree(data);
    return trap.ok() && got == Success && type != None;
}

namespace {

// The children of a window from the bottom of the stacking order up; empty when it is gone.
std::vector<Window> children_of(Display* dpy, Window w) {
    Window root = None, parent = None, *kids = nullptr;
    unsigned int n = 0;
    XErrorTrap trap(dpy);
    Status got = XQueryTree(dpy, w, &root, &parent, &kids, &n);
    std::vector<Window> out;
    // XQueryTree lists children from bottom to top, and that order is kept.
    if (got && trap.ok() && kids) out.assign(kids, kids + n);
    if (kids) XFree(kids);
    return out;
}

// The client window inside a frame: the first window with WM_STATE, breadth first, a few
// levels down (window managers nest their frames two or three deep).
Window client_in(Display* dpy, Window frame) {
    constexpr int kFrameDepth = 4;
    Atom wm_state = XInternAtom(dpy, "WM_STATE", False);
    std::vector<Window> level{frame};
    // Depth 0 is the frame itself; every window at one depth is checked before any window deeper
    // down, so the shallowest window with WM_STATE wins.
    for (int depth = 0; depth < kFrameDepth && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window w : level) {
            if (has_property(dpy, w, wm_state)) return w;
            auto kids = children_of(dpy, w);
            next.insert(next.end(), kids.begin(), kids.end());
        }
        level = std::move(next);
    }
    return None;
}

}  // namespace

Window top_window_at(Display* dpy, int x, int y) {
    auto stack = children_of(dpy, DefaultRootWindow(dpy));
    // Reverse order scans from the top of the stack, so the first hit is the frontmost window.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        XWindowAttributes a;
        XErrorTrap trap(dpy);
        if (!XGetWindowAttributes(dpy, *it, &a) || !trap.ok()) continue;
        if (a.map_state != IsViewable || a.c_class == InputOnly) continue;
        const int edge = 2 * a.border_width;
        // The outer size adds the border on both sides: at x=100 with width 200 and border 1,
        // points from 100 to 301 hit.
        if (x < a.x || y < a.y || x >= a.x + a.width + edge || y >= a.y + a.height + edge) continue;
        // Override-redirect windows have no frame around them, so they are returned as they are.
        if (a.override_redirect) return *it;
        Window client = client_in(dpy, *it);
        // A frame with no WM_STATE window below it is returned itself.
        return client != None ? client : *it;
    }
    return None;
}

bool is_override_redirect(Display* dpy, Window w) {
    XWindowAttributes a;
    XErrorTrap trap(dpy);
    return XGetWindowAttributes(dpy, w, &a) && trap.ok() && a.override_redirect;
}

bool is_menu_window(Display* dpy, Window w) {
    static const char* const kMenuTypes[] = {"_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                                             "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_COMBO"};
    constexpr long kMaxTypes = 8;
    // At most kMaxTypes atoms are read, so a menu type listed after them is not seen.
    auto types = read_window_property(dpy, w, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, kMaxTypes);
    if (!types) return false;
    for (std::size_t i = 0; i + sizeof(long) <= types->size(); i += sizeof(long)) {
        long atom = 0;
        std::memcpy(&atom, types->data() + i, sizeof atom);
        for (const char* name : kMenuTypes)
            if (static_cast<Atom>(atom) == XInternAtom(dpy, name, False)) return true;
    }
    return false;
}

std::optional<WindowProcess> owner_process(Display* dpy, Window w) {
    if (auto process = window_process(dpy, w)) return process;
    Window parent = None;
    XErrorTrap trap(dpy);
    // A window without a pid of its own is given to its transient-for parent, when it has one.
    if (!XGetTransientForHint(dpy, w, &parent) || !trap.ok() || parent == None) return std::nullopt;
    return window_process(dpy, parent);
}

std::vector<Window> shown_popups(Display* dpy) {
    std::vector<Window> out;
    for (Window w : children_of(dpy, DefaultRootWindow(dpy))) {
        XWindowAttributes a;
        XErrorTrap trap(dpy);
        if (XGetWindowAttributes(dpy, w, &a) && trap.ok() && a.override_redirect && a.map_state == IsViewable &&
            a.c_class != InputOnly)
            out.push_back(w);
    }
    return out;
}

std::optional<WindowProcess> window_process(Display* dpy, Window w) {
    Atom net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
    auto pid = read_cardinal(dpy, w, net_wm_pid);
    if (!pid) return std::nullopt;
    // Both properties are required: a pid without a client machine gives nothing.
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
    // One byte is kept out of the call, so name stays NUL-terminated even when gethostname
    // truncates.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace pv::platform::linux_impl
