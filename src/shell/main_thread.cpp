#include "shell/main_thread.hpp"

#include <glib.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace pv::shell {

namespace {

gboolean run_once(gpointer data) {
    std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
    (*fn)();
    return G_SOURCE_REMOVE;
}

}  // namespace

bool is_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void on_main(std::function<void()> fn) {
    if (is_main_thread()) {
        fn();
        return;
    }
    // An idle source of one priority keeps the order in which operations were queued.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(fn)), nullptr);
}

Status on_main_wait(std::function<Status()> fn, std::chrono::milliseconds timeout) {
    if (is_main_thread()) return fn();
    struct Wait {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        Status status;
    };
    auto w = std::make_shared<Wait>();
    on_main([w, fn = std::move(fn)] {
        Status s = fn();
        std::lock_guard lock(w->m);
        w->status = std::move(s);
        w->done = true;
        w->cv.notify_all();
    });
    std::unique_lock lock(w->m);
    if (!w->cv.wait_for(lock, timeout, [&] { return w->done; }))
        return Error{"the window operation did not finish in time"};
    return w->status;
}

}  // namespace pv::shell
