/*
 * Starts POSIX threads with a chosen stack size and runs a std::function on them. create passes a
 * heap Start holding the name and body to thread_main, which takes ownership, names the thread and
 * frees Start before running the body. If no thread starts, create frees Start itself.
 */
#include "common/threads.hpp"

#include <pthread.h>

#include <memory>

namespace pv {

namespace {

struct Start {
    std::string name;
    std::function<void()> body;
};

void* thread_main(void* arg) {
    // Ownership passes to the new thread here, so Start is freed even though the creator may
    // already have returned.
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    if (!start->name.empty()) pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    auto body = std::move(start->body);
    // The name is released before the body runs, and the body may run for the life of the process.
    start.reset();
    body();
    return nullptr;
}

bool create(const std::string& name, std::size_t stack_bytes, std::function<void()> body, bool detach,
            pthread_t* out) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
              pthread_attr_setdetachstate(&attr, detach ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE) == 0;
    auto* start = new Start{name, std::move(body)};
    // pthread_create is skipped when an attribute could not be set.
    if (ok && pthread_create(out, &attr, thread_main, start) != 0) ok = false;
    // Without a started thread, nothing else would free start.
    if (!ok) delete start;
    pthread_attr_destroy(&attr);
    return ok;
}

}  // namespace

bool spawn_detached(const std::string& name, std::size_t stack_bytes, std::function<void()> body) {
    pthread_t t;
    return create(name, stack_bytes, std::move(body), true, &t);
}

bool run_on_thread_and_wait(std::size_t stack_bytes, std::function<void()> body) {
    pthread_t t;
    if (!create("", stack_bytes, std::move(body), false, &t)) return false;
    // The thread is joinable, so joining reclaims it, and the body has finished when this returns
    // true.
    pthread_join(t, nullptr);
    return true;
}

}  // namespace pv
