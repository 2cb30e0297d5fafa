#include "platform/linux/window_list_x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <optional>

#include "common/text.hpp"
#include "platform/linux/x_display.hpp"
#include "platform/linux/x_window_title.hpp"

namespace pv::platform::linux_impl {

namespace {
// The source indication of _NET_ACTIVE_WINDOW: 2 is a pager, which window managers obey
// without their focus-stealing prevention (1 would be an application asking for itself).
constexpr long kSourcePager = 2;
}  // namespace

// _NET_WM_DESKTOP of a window that shows on every workspace.
constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;

struct X11WindowList::Impl {
    Display* dpy = nullptr;
    Atom net_client_list = None, net_active = None, net_current_desktop = None, net_wm_desktop = None;

    ~Impl() { close_x_display(dpy); }

    bool connect() {
        if (dpy) return true;
        dpy = open_x_display();
        if (!dpy) return false;
        net_client_list = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
        net_active = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
        net_current_desktop = XInternAtom(dpy, "_NET_CURRENT_DESKTOP", False);
        net_wm_desktop = XInternAtom(dpy, "_NET_WM_DESKTOP", False);
        return true;
    }

    std::optional<unsigned long> cardinal(Window w, Atom prop) { return read_cardinal(dpy, w, prop); }

    // A request to the window manager, sent to the root window as EWMH asks; true when the
    // server took it.
    bool ask_window_manager(Window about, Atom type, long l0, long l1) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.serial = 0;
        ev.xclient.send_event = True;
        ev.xclient.display = dpy;
        ev.xclient.window = about;
        ev.xclient.message_type = type;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = l0;
        ev.xclient.data.l[1] = l1;
        ev.xclient.data.l[2] = None;
        XErrorTrap trap(dpy);
        Status sent = XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask,
                                 &ev);
        return trap.ok() && sent;
    }

    bool exists(Window w) {
        XErrorTrap trap(dpy);
        XWindowAttributes attrs;
        Status got = XGetWindowAttributes(dpy, w, &attrs);
        return trap.ok() && got;
    }
};

X11WindowList::X11WindowList() : impl_(std::make_unique<Impl>()) {}
X11WindowList::~X11WindowList() = default;

std::vector<DesktopWindow> X11WindowList::windows() {
    std::lock_guard<std::mutex> g(mutex_);
    Impl& s = *impl_;
    std::vector<DesktopWindow> out;
    if (!s.connect()) return out;
    auto list = read_window_list_property(s.dpy, DefaultRootWindow(s.dpy), s.net_client_list);
    if (!list) return out;
    std::size_t count = list->size() / sizeof(unsigned long);
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        unsigned long w = 0;
        std::memcpy(&w, list->data() + i * sizeof w, sizeof w);
        if (w == None) continue;
        // A window without any title still stands in the list, as a taskbar shows it.
        auto title = read_window_title(s.dpy, static_cast<Window>(w));
        out.push_back(DesktopWindow{w, make_valid_utf8(title.value_or(""))});
    }
    return out;
}

bool X11WindowList::activate(std::uint64_t id) {
    std::lock_guard<std::mutex> g(mutex_);
    Impl& s = *impl_;
    if (id == None || !s.connect()) return false;
    Window w = static_cast<Window>(id);
    if (static_cast<std::uint64_t>(w) != id || !s.exists(w)) return false;
    // A window on another workspace is only marked by an activation: its workspace is shown
    // first, as a pager does.
    Window root = DefaultRootWindow(s.dpy);
    auto desktop = s.cardinal(w, s.net_wm_desktop);
    if (desktop && *desktop != kAllDesktops && s.cardinal(root, s.net_current_desktop) != desktop) {
        if (!s.ask_window_manager(root, s.net_current_desktop, static_cast<long>(*desktop), CurrentTime)) return false;
    }
    return s.ask_window_manager(w, s.net_active, kSourcePager, CurrentTime);
}

std::optional<ElementRect> X11WindowList::area(std::uint64_t id) {
    std::lock_guard<std::mutex> g(mutex_);
    Impl& s = *impl_;
    if (id == None || !s.connect()) return std::nullopt;
    Window w = static_cast<Window>(id);
    if (static_cast<std::uint64_t>(w) != id) return std::nullopt;
    auto a = read_window_area(s.dpy, w);
    if (!a || a->width <= 0 || a->height <= 0) return std::nullopt;
    return ElementRect{a->x, a->y, a->x + a->width - 1, a->y + a->height - 1};
}

}  // namespace pv::platform::linux_impl
