#pragma once
// A value behind its own mutex. The only way to the value is through a guard, so it can
// never be touched unlocked.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace pv {

template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}

    class Guard {
    public:
        Guard(std::mutex& m, T& v) : lock_(m), v_(&v) {}
        T& operator*() { return *v_; }
        T* operator->() { return v_; }
        // Waits on `cv`, the lock released meanwhile; answers pred() at the end.
        template <class Pred>
        void wait(std::condition_variable& cv, Pred pred) {
            cv.wait(lock_, pred);
        }
        template <class Clock, class Duration, class Pred>
        bool wait_until(std::condition_variable& cv, const std::chrono::time_point<Clock, Duration>& deadline,
                        Pred pred) {
            return cv.wait_until(lock_, deadline, pred);
        }

    private:
        std::unique_lock<std::mutex> lock_;
        T* v_;
    };

    Guard lock() { return Guard(mutex_, value_); }

    // Copy of the value, taken under the lock.
    T snapshot() {
        std::lock_guard<std::mutex> g(mutex_);
        return value_;
    }

private:
    std::mutex mutex_;
    T value_{};
};

template <class T>
using Shared = std::shared_ptr<Locked<T>>;

template <class T>
Shared<T> make_shared_locked(T value = T{}) {
    return std::make_shared<Locked<T>>(std::move(value));
}

}  // namespace pv
