#include <chrono>
#include <ctime>

#include "platform/wall_clock.hpp"

namespace pv::platform {

namespace {

class SystemWallClock final : public WallClock {
public:
    // Hot: the input callback reads it for every line.
    [[gnu::hot]] std::uint64_t now_ms() override {
        auto d = std::chrono::system_clock::now().time_since_epoch();
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
        return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
    }
    LocalTime local(std::uint64_t ms) override {
        std::time_t secs = static_cast<std::time_t>(ms / 1000);
        std::tm tm{};
        localtime_r(&secs, &tm);
        return local_time_of(tm, static_cast<int>(ms % 1000));
    }
};

}  // namespace

std::shared_ptr<WallClock> make_system_wall_clock() { return std::make_shared<SystemWallClock>(); }

}  // namespace pv::platform
