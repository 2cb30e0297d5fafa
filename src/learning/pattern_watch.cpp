#include "learning/pattern_watch.hpp"

#include <system_error>
#include <thread>

#include "common/fatal.hpp"
#include "learning/matching.hpp"

namespace pv::learning {

void start_pattern_watch(core::DataDir data, std::string title,
                         Shared<std::optional<core::LastPatternMatch>> last_match) {
    try {
        std::thread([data = std::move(data), title = std::move(title), slot = std::move(last_match)] {
            watch_patterns_for_window(data, title, slot);
        }).detach();
    } catch (const std::system_error&) {
        fatal("Failed to spawn pattern watch thread");
    }
}

}  // namespace pv::learning
