#pragma once
// The asynchronous runtime: a worker pool for asynchronous command tasks and a separate
// blocking pool for long blocking work, so long bodies never starve the workers.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pv {

class ThreadPool {
public:
    ThreadPool(std::size_t threads, const char* name);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(std::function<void()> task);
    // Waits until every posted task has finished (tests and the headless driver).
    void wait_idle();

private:
    void loop();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable idle_cv_;
    std::deque<std::function<void()>> tasks_;
    std::size_t running_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

struct Runtime {
    Runtime();
    ThreadPool workers;
    ThreadPool blocking;
    void wait_idle();
};

}  // namespace pv
