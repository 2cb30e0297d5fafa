#include "desktop/click_labels_rig.hpp"

// Last: Xlib's macros (Status, None) would hide names of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pv::test {

bool window_manager_running(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        found = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                   &after, &data) == Success &&
                n == 1;
        if (data) XFree(data);
    }
    XCloseDisplay(dpy);
    return found;
}

}  // namespace pv::test
