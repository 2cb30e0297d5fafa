#include "commands/setup_step.hpp"

#include "common/fatal.hpp"
#include "common/threads.hpp"
#include "learning/pattern_watch.hpp"
#include "learning/postprocess.hpp"
#include "recording/event_writer.hpp"
#include "recording/recorder_threads.hpp"

namespace pv::commands {

namespace {
constexpr std::size_t kThreadStack = 2 * 1024 * 1024;
}  // namespace

Status start_recorder_threads(const core::DataDir& data, Shared<core::RecorderState> recorder,
                              Shared<std::optional<core::LastPatternMatch>> last_match,
                              const platform::Platform& platform) {
    // Labels read off the screen for the input callback's nearest-label rule; the listener owns them.
    auto labels = make_shared_locked<std::vector<ai::ScreenLabel>>();
    recording::PatternWatchStarter watch = [data](std::string title, Shared<std::optional<core::LastPatternMatch>> slot) {
        learning::start_pattern_watch(data, std::move(title), std::move(slot));
    };
    if (!spawn_detached("window-tracker", kThreadStack,
                        [recorder, last_match, watch, window = platform.active_window, clock = platform.wall_clock] {
                            recording::window_tracker_main(recorder, last_match, watch, window, clock);
                        }))
        fatal("Failed to spawn window tracker");
    if (!spawn_detached("event-writer", kThreadStack, [recorder, last_match, watch, click = platform.click] {
            recording::event_writer_main(recorder, click, last_match, watch);
        }))
        fatal("Failed to spawn event writer");
    if (!spawn_detached("input-listener", kThreadStack,
                        [recorder, labels, source = platform.input_source, clock = platform.wall_clock] {
                            recording::input_listener_main(recorder, labels, source, clock);
                        }))
        fatal("Failed to spawn input listener");
    return Status::success();
}

void finish_before_exit(core::AppState& state) {
    recording::drain_pending(*state.recorder_state, recording::kStopDrainBound);
    learning::wait_for_postprocess(learning::kExitWaitForPostprocess);
}

}  // namespace pv::commands
