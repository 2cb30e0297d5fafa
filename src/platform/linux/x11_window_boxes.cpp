/*
 * Finds the on-screen rectangles of the X11 top-level windows of a process, chosen by _NET_WM_PID
 * or by title, and of the override-redirect popups it shows. window_boxes turns one window into up
 * to three root-relative boxes. client_windows_of and X11WindowBoxes::of walk the root's
 * _NET_CLIENT_LIST and call it for each match, while popup_boxes_of starts from shown_popups and
 * keeps only each popup's client area. X11WindowBoxes opens its own connection on first use and
 * keeps it, with two interned atoms, until it is destroyed.
 */
#include "platform/linux/x11_window_boxes.hpp"

#include <X11/Xatom.h>

#include <cstring>

#include "platform/linux/x_display.hpp"
#include "platform/linux/x_window_at_point.hpp"
#include "platform/linux/x_window_title.hpp"

namespace pv::platform::linux_impl {

namespace {

// Up to `n` format-32 values of a window property; none for a window that went away meanwhile.
std::vector<long> longs(Display* dpy, Window w, Atom prop, Atom type, long n) {
    std::vector<long> out;
    if (auto bytes = read_window_property(dpy, w, prop, type, 32, n)) {
        // Format-32 items arrive as longs, so a trailing partial long is dropped; with 8-byte
        // longs, 32 bytes give 4 values.
        out.resize(bytes->size() / sizeof(long));
        std::memcpy(out.data(), bytes->data(), out.size() * sizeof(long));
    }
    return out;
}

}  // namespace

std::vector<DeviceBox> window_boxes(Display* dpy, Window w) {
    std::vector<DeviceBox> out;
    // A window can go between two requests; its errors must not end the process.
    XErrorTrap trap(dpy);
    Window root = DefaultRootWindow(dpy);
    XWindowAttributes attrs;
    int x = 0, y = 0;
    Window child = None;
    if (!XGetWindowAttributes(dpy, w, &attrs) || !XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child) ||
        !trap.ok())
        return out;
    // The first box is the client area, with its origin translated to root coordinates.
    out.push_back({x, y, attrs.width, attrs.height});
    // Each: left, right, top, bottom.
    auto e = longs(dpy, w, XInternAtom(dpy, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 4);
    // Frame extents grow the box outward: for x=100, y=50, a size of 800x600 and extents
    // {2,2,30,2}, the frame is {98,20,804,632}.
    if (e.size() == 4) out.push_back({x - e[0], y - e[2], attrs.width + e[0] + e[1], attrs.height + e[2] + e[3]});
    auto shadow = longs(dpy, w, XInternAtom(dpy, "_GTK_FRAME_EXTENTS", False), XA_CARDINAL, 4);
    // _GTK_FRAME_EXTENTS shrink the box inward past shadows the client draws itself; with
    // {10,10,8,12} the same window gives {110,58,780,580}. All zeros would repeat the client box,
    // so that case is skipped.
    if (shadow.size() == 4 && (shadow[0] || shadow[1] || shadow[2] || shadow[3]))
        out.push_back({x + shadow[0], y + shadow[2], attrs.width - shadow[0] - shadow[1],
                       attrs.height - shadow[2] - shadow[3]});
    return out;
}

std::vector<ClientWindow> client_windows_of(Display* dpy, unsigned long pid) {
    std::vector<ClientWindow> out;
    Window root = DefaultRootWindow(dpy);
    auto list = read_window_list_property(dpy, root, XInternAtom(dpy, "_NET_CLIENT_LIST", False));
    if (!list) return out;
    Atom wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
    // The list is read as unsigned longs; memcpy copies each one out of the byte buffer without
    // relying on its alignment.
    std::size_t count = list->size() / sizeof(unsigned long);
    for (std::size_t i = 0; i < count; ++i) {
        unsigned long id = 0;
        std::memcpy(&id, list->data() + i * sizeof id, sizeof id);
        Window w = static_cast<Window>(id);
        if (read_cardinal(dpy, w, wm_pid) != pid) continue;
        out.push_back({w, read_window_title(dpy, w).value_or(""), window_boxes(dpy, w)});
    }
    return out;
}

std::vector<DeviceBox> popup_boxes_of(Display* dpy, unsigned long pid) {
    std::vector<DeviceBox> out;
    for (Window w : shown_popups(dpy)) {
        // owner_process also accepts a popup that has no pid of its own but whose transient-for
        // parent has one.
        auto process = owner_process(dpy, w);
        if (!process || process->pid != pid) continue;
        auto boxes = window_boxes(dpy, w);
        // Only the front box, the client area, is kept for each popup; a popup that vanished gives
        // no boxes and is skipped.
        if (!boxes.empty()) out.push_back(boxes.front());
    }
    return out;
}

struct X11WindowBoxes::Impl {
    Display* dpy = nullptr;
    Atom client_list = None, wm_pid = None;

    ~Impl() { close_x_display(dpy); }

    bool connect() {
        // The connection is opened once and then kept; a failed open leaves dpy null, so the next
        // call tries again.
        if (dpy) return true;
        dpy = open_x_display();
        if (!dpy) return false;
        client_list = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
        wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
        return true;
    }
};

X11WindowBoxes::X11WindowBoxes() : impl_(std::make_unique<Impl>()) {}
X11WindowBoxes::~X11WindowBoxes() = default;

std::vector<DeviceBox> X11WindowBoxes::of(unsigned pid, const std::string& title) {
    std::vector<DeviceBox> both, either;
    Impl& s = *impl_;
    if (!s.connect()) return both;
    Window root = DefaultRootWindow(s.dpy);
    auto list = read_window_list_property(s.dpy, root, s.client_list);
    if (!list) return both;
    std::size_t count = list->size() / sizeof(unsigned long);
    for (std::size_t i = 0; i < count; ++i) {
        unsigned long id = 0;
        std::memcpy(&id, list->data() + i * sizeof id, sizeof id);
        Window w = static_cast<Window>(id);
        bool same_pid = false, same_title = false;
        {
            // The trap's scope ends before window_boxes, which sets up its own; a window that
            // vanishes while its pid or title is read simply fails to match.
            XErrorTrap trap(s.dpy);
            // A pid of 0 and an empty title each turn their test off, so of(0, "") matches nothing
            // and returns empty.
            same_pid = pid != 0 && read_cardinal(s.dpy, w, s.wm_pid) == pid;
            same_title = !title.empty() && read_window_title(s.dpy, w).value_or("") == title;
        }
        if (!same_pid && !same_title) continue;
        auto boxes = window_boxes(s.dpy, w);
        // Windows that match both tests go into `both`, which is returned with the `either` boxes
        // appended after it, each group keeping list order.
        auto& into = same_pid && same_title ? both : either;
        into.insert(into.end(), boxes.begin(), boxes.end());
    }
    both.insert(both.end(), either.begin(), either.end());
    return both;
}

std::vector<DeviceBox> X11WindowBoxes::popups_of(unsigned pid) {
    // A pid of 0 names no process, so no connection is opened for it.
    if (pid == 0 || !impl_->connect()) return {};
    return popup_boxes_of(impl_->dpy, pid);
}

}  // namespace pv::platform::linux_impl
