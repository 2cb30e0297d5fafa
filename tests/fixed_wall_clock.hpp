#pragma once
// A wall clock that stands at one moment, with the local time of UTC, so a test's dates do not
// depend on the machine's time zone.
#include <ctime>

#include "platform/wall_clock.hpp"

namespace pv::test {

class FixedWallClock final : public platform::WallClock {
public:
    explicit FixedWallClock(std::uint64_t ms) : ms_(ms) {}
    std::uint64_t now_ms() override { return ms_; }
    LocalTime local(std::uint64_t ms) override {
        std::time_t secs = static_cast<std::time_t>(ms / 1000);
        std::tm tm{};
        gmtime_r(&secs, &tm);
        return local_time_of(tm, static_cast<int>(ms % 1000));
    }

private:
    std::uint64_t ms_;
};

}  // namespace pv::test
