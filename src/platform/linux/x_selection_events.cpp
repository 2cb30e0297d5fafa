/*
 * Waits on an Xlib connection for one chosen event until a deadline, and reads the server's
 * current time through a property change that produces such an event.
 */
#include "platform/linux/x_selection_events.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include <X11/Xatom.h>

namespace pv::platform::linux_impl {

std::size_t x_item_bytes(int format) {
    // With 8-byte longs, a 32-bit item takes 8 bytes here.
    if (format == 32) return sizeof(long);
    if (format == 16) return sizeof(short);
    return 1;
}

bool next_x_event(Display* dpy, std::chrono::steady_clock::time_point deadline,
                  const std::function<bool(const XEvent&)>& wanted, XEvent& ev) {
    for (;;) {
        // Queued events are drained first, because poll sees only bytes still waiting on the
        // socket.
        while (XPending(dpy) > 0) {
            XNextEvent(dpy, &ev);
            if (wanted(ev)) return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) return false;
        struct pollfd p {ConnectionNumber(dpy), POLLIN, 0};
        // Each wait lasts at most 100 ms, so the deadline is checked again even when nothing
        // arrives; EINTR just loops.
        int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
}

Time x_server_time(Display* dpy, Window window, std::chrono::steady_clock::time_point deadline) {
    Atom stamp = XInternAtom(dpy, "PV_TIMESTAMP", False);
    // An empty append changes nothing, but the server still sends a PropertyNotify stamped with
    // its time.
    XChangeProperty(dpy, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent ev;
    auto is_stamp = [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == stamp;
    };
    return next_x_event(dpy, deadline, is_stamp, ev) ? ev.xproperty.time : CurrentTime;
}

}  // namespace pv::platform::linux_impl
