#include "commands/setup_step.hpp"

#include <condition_variable>
#include <mutex>

#include "common/fatal.hpp"
#include "common/threads.hpp"

namespace pv::commands {

namespace {
constexpr std::size_t kThreadStack = 2 * 1024 * 1024;

// Stands in for a recorder thread's body until that body exists: waits for ever.
[[noreturn]] void wait_for_ever() {
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> lock(m);
    for (;;) cv.wait(lock);
}
}  // namespace

Status start_recorder_threads(Shared<core::RecorderState> recorder,
                              Shared<std::optional<core::LastPatternMatch>> last_match,
                              Shared<std::vector<core::ScreenLabel>> labels) {
    if (!spawn_detached("window-tracker", kThreadStack,
                        [recorder, last_match] { wait_for_ever(); }))
        fatal("Failed to spawn window tracker");
    if (!spawn_detached("input-listener", kThreadStack, [recorder, labels] { wait_for_ever(); }))
        fatal("Failed to spawn input listener");
    return Status::success();
}

}  // namespace pv::commands
