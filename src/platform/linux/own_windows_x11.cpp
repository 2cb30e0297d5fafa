#include "platform/linux/own_windows_x11.hpp"

#include <X11/Xlib.h>
#include <unistd.h>

#include <string>

#include "platform/linux/x_display.hpp"
#include "platform/linux/x_window_at_point.hpp"

namespace pv::platform::linux_impl {

namespace {
// Deeper than any real window tree; a broken one cannot keep us walking.
constexpr int kMaxDepth = 32;
}  // namespace

struct X11OwnWindows::Impl {
    Display* dpy = nullptr;
    unsigned long pid = 0;
    std::string host;

    ~Impl() { close_x_display(dpy); }

    bool connect() {
        if (dpy) return true;
        dpy = open_x_display();
        if (!dpy) return false;
        pid = static_cast<unsigned long>(getpid());
        host = this_host();
        return true;
    }

    bool is_ours(Window w) {
        auto p = window_process(dpy, w);
        return p && !host.empty() && p->pid == pid && p->host == host;
    }

    bool path_to_point_is_ours(int x, int y) {
        for (Window w : windows_at_point(dpy, x, y))
            if (is_ours(w)) return true;
        return false;
    }

    bool focus_is_ours(int x, int y) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(dpy, &focus, &revert);
        if (focus == static_cast<Window>(PointerRoot)) return path_to_point_is_ours(x, y);
        Window root = DefaultRootWindow(dpy);
        Window w = focus;
        for (int depth = 0; depth < kMaxDepth && w != None && w != root; ++depth) {
            if (is_ours(w)) return true;
            Window r = None, parent = None, *children = nullptr;
            unsigned int n = 0;
            XErrorTrap trap(dpy);
            Status got = XQueryTree(dpy, w, &r, &parent, &children, &n);
            bool ok = trap.ok();
            if (children) XFree(children);
            if (!got || !ok) return false;
            w = parent;
        }
        return false;
    }
};

X11OwnWindows::X11OwnWindows() : impl_(std::make_unique<Impl>()) {}
X11OwnWindows::~X11OwnWindows() = default;

bool X11OwnWindows::at_point(std::int32_t x, std::int32_t y) {
    std::lock_guard<std::mutex> g(mutex_);
    return impl_->connect() && impl_->path_to_point_is_ours(x, y);
}

bool X11OwnWindows::has_focus(std::int32_t x, std::int32_t y) {
    std::lock_guard<std::mutex> g(mutex_);
    return impl_->connect() && impl_->focus_is_ours(x, y);
}

}  // namespace pv::platform::linux_impl
