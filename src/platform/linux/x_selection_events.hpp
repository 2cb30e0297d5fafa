#pragma once
// What reading and serving an X selection share: waiting for one kind of event with a bound,
// and the size of a property's items as Xlib hands them over.
#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace pv::platform::linux_impl {

// Xlib gives 32-bit items as longs and 16-bit ones as shorts.
std::size_t x_item_bytes(int format);

// Takes events off the connection until one that `wanted` accepts (it is left in `ev`); false
// when the deadline passes or the connection fails first. Other events are dropped.
bool next_x_event(Display* dpy, std::chrono::steady_clock::time_point deadline,
                  const std::function<bool(const XEvent&)>& wanted, XEvent& ev);

// The server's time now, read from the PropertyNotify of an empty append to `window` (which
// selects PropertyChangeMask); CurrentTime when none comes before the deadline.
Time x_server_time(Display* dpy, Window window, std::chrono::steady_clock::time_point deadline);

}  // namespace pv::platform::linux_impl
