/*
 * Implements fixed-size thread pools and the Runtime that owns two of them. Each pool thread runs
 * loop() and takes tasks from a shared deque under mutex_. running_ counts the tasks in flight, so
 * wait_idle can tell an empty queue from finished work. The destructor lets queued tasks drain
 * before joining.
 */
#include "common/runtime.hpp"

#include <pthread.h>

#include <algorithm>
#include <string>

#include "common/fatal.hpp"

namespace pv {

ThreadPool::ThreadPool(std::size_t threads, const char* name) {
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { loop(); });
        // Linux thread names hold at most 15 bytes, so the name is cut to 12 bytes before "-" and
        // the index, and the whole is cut to 15: "pv-blocking" with index 0 gives "pv-blocking-0".
        std::string thread_name = std::string(name).substr(0, 12) + "-" + std::to_string(i);
        pthread_setname_np(threads_.back().native_handle(), thread_name.substr(0, 15).c_str());
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        // stop_ is set under the lock so that a thread cannot miss it between checking its
        // predicate and sleeping.
        stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
}

void ThreadPool::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
}

void ThreadPool::wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_cv_.wait(lock, [this] { return tasks_.empty() && running_ == 0; });
}

void ThreadPool::loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cv_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
            // The queue is empty here only when stopping, since the wait also ends when work is
            // present; queued tasks still run first.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
            // The task is counted before the lock is released, so wait_idle never sees an empty
            // queue while this task is running.
            ++running_;
        }
        try {
            task();
        } catch (const std::exception& e) {
            fatal(std::string("unexpected error in a task: ") + e.what());
        } catch (...) {
            fatal("unexpected error in a task");
        }
        {
            std::lock_guard<std::mutex> g(mutex_);
            --running_;
            if (tasks_.empty() && running_ == 0) idle_cv_.notify_all();
        }
    }
}

// There are at least two workers, even when hardware_concurrency reports 0 or 1.
Runtime::Runtime()
    : workers(std::max(2u, std::thread::hardware_concurrency()), "pv-worker"),
      blocking(4, "pv-blocking") {}

void Runtime::wait_idle() {
    // A worker task may post blocking work and the other way round: wait until both are quiet.
    for (int round = 0; round < 2; ++round) {
        workers.wait_idle();
        blocking.wait_idle();
    }
}

}  // namespace pv
