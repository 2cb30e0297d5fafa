#include "platform/linux/x11_window_boxes.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

#include "platform/linux/x_display.hpp"
#include "platform/linux/x_window_title.hpp"

namespace pv::platform::linux_impl {

namespace {

// Up to `n` format-32 values of a window property; none for a window that went away meanwhile.
std::vector<long> longs(Display* dpy, Window w, Atom prop, Atom type, long n) {
    std::vector<long> out;
    if (auto bytes = read_window_property(dpy, w, prop, type, 32, n)) {
        out.resize(bytes->size() / sizeof(long));
        std::memcpy(out.data(), bytes->data(), out.size() * sizeof(long));
    }
    return out;
}

}  // namespace

struct X11WindowBoxes::Impl {
    Display* dpy = nullptr;
    Atom client_list = None, wm_pid = None, frame_extents = None;

    ~Impl() { close_x_display(dpy); }

    bool connect() {
        if (dpy) return true;
        dpy = open_x_display();
        if (!dpy) return false;
        client_list = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
        wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
        frame_extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
        return true;
    }
};

X11WindowBoxes::X11WindowBoxes() : impl_(std::make_unique<Impl>()) {}
X11WindowBoxes::~X11WindowBoxes() = default;

std::vector<DeviceBox> X11WindowBoxes::of(unsigned pid, const std::string& title) {
    std::vector<DeviceBox> out;
    Impl& s = *impl_;
    if (!s.connect()) return out;
    Window root = DefaultRootWindow(s.dpy);
    auto list = read_window_list_property(s.dpy, root, s.client_list);
    if (!list) return out;
    std::size_t count = list->size() / sizeof(unsigned long);
    for (std::size_t i = 0; i < count; ++i) {
        unsigned long id = 0;
        std::memcpy(&id, list->data() + i * sizeof id, sizeof id);
        Window w = static_cast<Window>(id);
        // A window can go between two requests; its errors must not end the process.
        XErrorTrap trap(s.dpy);
        bool ours = pid != 0 && read_cardinal(s.dpy, w, s.wm_pid) == pid;
        if (!ours && !title.empty()) ours = read_window_title(s.dpy, w).value_or("") == title;
        if (!ours) continue;
        auto area = read_window_area(s.dpy, w);
        if (!area || !trap.ok()) continue;
        const auto [x, y, width, height] = *area;
        out.push_back({x, y, width, height});
        auto e = longs(s.dpy, w, s.frame_extents, XA_CARDINAL, 4);  // left, right, top, bottom
        if (e.size() == 4) out.push_back({x - e[0], y - e[2], width + e[0] + e[1], height + e[2] + e[3]});
    }
    return out;
}

}  // namespace pv::platform::linux_impl
