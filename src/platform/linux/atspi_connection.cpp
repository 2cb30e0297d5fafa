/*
 * Keeps the process's one AT-SPI connection. It tries to initialise libatspi only once, routes the
 * library's messages to a context of its own, and pumps that context for whoever holds the shared
 * lock.
 */
#include "platform/linux/atspi_connection.hpp"

#include <atspi/atspi.h>

namespace pv::platform::linux_impl {

namespace {
// An application flooding events cannot hold the caller.
constexpr int kMaxPendingMessages = 10000;
GMainContext* g_context = nullptr;
}  // namespace

std::mutex& atspi_lock() {
    static std::mutex m;
    return m;
}

bool connect_atspi_once() {
    static bool initialised = false;
    static bool tried = false;
    if (tried) return initialised;
    tried = true;
    int rc = atspi_init();
    // atspi_init answers 1 when the library was already initialised; both that and 0 count as
    // connected.
    initialised = rc == 0 || rc == 1;
    if (initialised) {
        g_context = g_main_context_new();
        atspi_set_main_context(g_context);
    }
    return initialised;
}

void handle_atspi_messages() {
    if (!g_context) return;
    // Runs non-blocking iterations until nothing is pending, stopping after kMaxPendingMessages of
    // them.
    for (int i = 0; i < kMaxPendingMessages && g_main_context_iteration(g_context, FALSE); ++i) {
    }
}

}  // namespace pv::platform::linux_impl
