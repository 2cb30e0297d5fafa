/*
 * Keeps a process-wide list of the Xlib connections opened here and one error handler for all of
 * Xlib. Errors on those connections are stored in a per-thread code that XErrorTrap reads; other
 * errors go to the handler that ours replaced. Connections must come from open_x_display for the
 * handler to treat them as ours.
 */
#include "platform/linux/x_display.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace pv::platform::linux_impl {

namespace {

std::mutex g_mutex;
std::vector<Display*> g_ours;
XErrorHandler g_default = nullptr;   // Xlib's own, which exits
XErrorHandler g_previous = nullptr;  // someone else's, for their connections
thread_local int t_error = 0;

bool is_ours(Display* dpy) {
    std::lock_guard<std::mutex> g(g_mutex);
    return std::find(g_ours.begin(), g_ours.end(), dpy) != g_ours.end();
}

int on_x_error(Display* dpy, XErrorEvent* ev) {
    if (is_ours(dpy)) {
        // Only the first error since the last reset is kept; an error code of zero is stored as -1
        // so that it still reads as a failure.
        if (t_error == 0) t_error = ev->error_code ? ev->error_code : -1;
        return 0;
    }
    XErrorHandler prev;
    {
        std::lock_guard<std::mutex> g(g_mutex);
        prev = g_previous;
    }
    if (prev) return prev(dpy, ev);
    return 0;
}

// Put ours in place again when a toolkit replaced it after we were installed first; keep the
// toolkit's handler for its own connections.
void install_handler_locked() {
    if (!g_default) {
        // Installing nullptr returns the current handler and restores Xlib's default, so the next
        // call hands back that default to be remembered.
        XErrorHandler current = XSetErrorHandler(nullptr);  // nullptr restores Xlib's default
        g_default = XSetErrorHandler(on_x_error);
        if (current != g_default && current != on_x_error) g_previous = current;
        return;
    }
    XErrorHandler current = XSetErrorHandler(on_x_error);
    if (current != on_x_error && current != g_default && current != nullptr) g_previous = current;
}

}  // namespace

Display* open_x_display() {
    static std::once_flag threads;
    // XInitThreads has to come before other Xlib use, because a serving thread shares these
    // connections; call_once limits it to the first open.
    std::call_once(threads, [] { XInitThreads(); });
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return nullptr;
    std::lock_guard<std::mutex> g(g_mutex);
    g_ours.push_back(dpy);
    install_handler_locked();
    return dpy;
}

void close_x_display(Display* dpy) {
    if (!dpy) return;
    XCloseDisplay(dpy);
    std::lock_guard<std::mutex> g(g_mutex);
    // The connection is removed from the list only after closing, so errors delivered during the
    // close are still recorded.
    g_ours.erase(std::remove(g_ours.begin(), g_ours.end(), dpy), g_ours.end());
}

// saved_ lets a trap created inside another trap's span restore the outer trap's pending error
// when it is destroyed.
XErrorTrap::XErrorTrap(Display* dpy) : dpy_(dpy), saved_(t_error) { t_error = 0; }

XErrorTrap::~XErrorTrap() { t_error = saved_; }

bool XErrorTrap::ok() {
    // XSync makes the server answer all requests so far, so their errors have reached the handler
    // before t_error is read; clearing it makes the next ok() cover only later requests.
    XSync(dpy_, False);
    bool fine = t_error == 0;
    t_error = 0;
    return fine;
}

}  // namespace pv::platform::linux_impl
