#pragma once
// The calendar as the logic sees it: the wall clock and the user's local time. Stored records
// carry local dates (a crell's date, pattern ids, session folders), so tests pass a clock of
// their own in a fixed zone instead of changing the process's time zone.
#include <cstdint>
#include <memory>

#include "common/time_format.hpp"

namespace pv::platform {

class WallClock {
public:
    virtual ~WallClock() = default;
    // Whole milliseconds since the Unix epoch; 0 before 1970.
    virtual std::uint64_t now_ms() = 0;
    // That moment in the user's time zone.
    virtual LocalTime local(std::uint64_t ms) = 0;
};

// The machine's precise wall clock and its time zone.
std::shared_ptr<WallClock> make_system_wall_clock();

}  // namespace pv::platform
