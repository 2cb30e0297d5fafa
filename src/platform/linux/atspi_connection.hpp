#pragma once
// The process's one AT-SPI connection. libatspi keeps one connection and one copy of the tree
// per process and is not safe to call from two threads at once: every user holds the lock.
#include <atspi/atspi.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

namespace pv::platform::linux_impl {

// An accessible object we hold a reference of.
struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using AccessiblePtr = std::unique_ptr<AtspiAccessible, Unref>;
inline AccessiblePtr ref(AtspiAccessible* node) {
    return AccessiblePtr(static_cast<AtspiAccessible*>(g_object_ref(node)));
}

// The time-out of each following call into an application (at least 1 ms). The zero: without
// it an application that registered in the last 15 s would get that long per call, whatever we
// set. Hold the lock.
inline void set_atspi_call_timeout(std::chrono::milliseconds limit) {
    atspi_set_timeout(static_cast<gint>(std::max<std::chrono::milliseconds::rep>(limit.count(), 1)), 0);
}

std::mutex& atspi_lock();
// Connects once (the tree's messages handled on a context of our own, by whoever holds the
// lock, never by the toolkit's main loop). False when there is no accessibility bus; then
// libatspi is never touched again, since its calls would abort the process. Hold the lock.
bool connect_atspi_once();
// Brings libatspi's copy of the tree up to date (bounded). Hold the lock.
void handle_atspi_messages();

}  // namespace pv::platform::linux_impl
