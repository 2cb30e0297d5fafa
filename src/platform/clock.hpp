#pragma once
// Time as the logic sees it: a clock that never goes back and sleeps that a stop can cut short.
// Tests pass a virtual clock, so waits of seconds run in microseconds.
#include <cstdint>
#include <functional>
#include <memory>

namespace pv::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a clock that never goes back.
    virtual std::uint64_t now_ms() = 0;
    virtual void sleep_ms(std::uint64_t ms) = 0;
    // Sleeps up to `ms`, but wakes within kStopCheckMs once `stopped` answers true; answers
    // false when it woke for the stop (or `stopped` was already true).
    virtual bool sleep_ms_unless(std::uint64_t ms, const std::function<bool()>& stopped) = 0;
    static constexpr std::uint64_t kStopCheckMs = 10;
};

// The machine's steady clock and real sleeps.
std::shared_ptr<Clock> make_steady_clock();

}  // namespace pv::platform
