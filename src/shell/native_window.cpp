// The X11 id of a window, for tests and the benchmark. Kept apart: the X11 headers define
// names (Status, None) that clash with ours.
#include "shell/shell_impl.hpp"

#include <gdk/gdkx.h>

namespace pv::shell {

unsigned long Shell::native_window_id(const std::string& label) {
    ShellWindow* w = impl_->find(label);
    if (!w) return 0;
    GdkWindow* gdk = gtk_widget_get_window(w->window);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return 0;
    return gdk_x11_window_get_xid(gdk);
}

}  // namespace pv::shell
