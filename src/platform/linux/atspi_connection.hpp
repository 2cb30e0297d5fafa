#pragma once
// The process's one AT-SPI connection. libatspi keeps one connection and one copy of the tree
// per process and is not safe to call from two threads at once: every user holds the lock.
#include <mutex>

namespace pv::platform::linux_impl {

std::mutex& atspi_lock();
// Connects once (the tree's messages handled on a context of our own, by whoever holds the
// lock, never by the toolkit's main loop). False when there is no accessibility bus; then
// libatspi is never touched again, since its calls would abort the process. Hold the lock.
bool connect_atspi_once();
// Brings libatspi's copy of the tree up to date (bounded). Hold the lock.
void handle_atspi_messages();

}  // namespace pv::platform::linux_impl
