#pragma once
// Our own Xlib connections and an error handler that never ends the process.
//
// Xlib's default error handler exits on any error, and a window can vanish between two
// requests (BadWindow). Errors on connections opened here are recorded for the thread that
// made the request; errors on other connections (the toolkit's) go to the handler that was
// installed before ours, unless that one is Xlib's exiting default.
#include <X11/Xlib.h>

namespace pv::platform::linux_impl {

// Opens a connection to $DISPLAY; nullptr without an X server.
Display* open_x_display();
void close_x_display(Display* dpy);

// Collects the errors of the requests made between its creation and ok() on this thread.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* dpy);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
    // Waits for the server to handle the requests so far; true when none failed.
    bool ok();

private:
    Display* dpy_;
    int saved_;
};

}  // namespace pv::platform::linux_impl
