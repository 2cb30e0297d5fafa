#include "recording/recorder_threads.hpp"

#include <cstdlib>
#include <thread>

#include "recording/event_queue.hpp"
#include "recording/event_writer.hpp"

namespace pv::recording {

void tracker_step(Locked<core::RecorderState>& recorder, platform::ActiveWindow& window, const NowFn& now,
                  const Shared<std::optional<core::LastPatternMatch>>& last_match,
                  const PatternWatchStarter& start_pattern_watch) {
    auto changed = tracker_pass(recorder, window, now);
    if (changed && start_pattern_watch) start_pattern_watch(std::move(*changed), last_match);
}

void window_tracker_main(Shared<core::RecorderState> recorder, Shared<std::optional<core::LastPatternMatch>> last_match,
                         PatternWatchStarter start_pattern_watch, std::shared_ptr<platform::ActiveWindow> window,
                         std::shared_ptr<platform::WallClock> clock) {
    const NowFn now = [clock] { return clock->now_ms(); };
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        tracker_step(*recorder, *window, now, last_match, start_pattern_watch);
    }
}

void input_listener_main(Shared<core::RecorderState> recorder, Shared<std::vector<ai::ScreenLabel>> labels,
                         std::shared_ptr<platform::InputSource> source, std::shared_ptr<platform::WallClock> clock) {
    const NowFn now = [clock] { return clock->now_ms(); };
    // Only a batch that handed a line on wakes anyone: pointer moves, the bulk of input, do not.
    bool queued = false;
    source->run([&](const platform::RawInput& input) { queued |= on_input_event(*recorder, *labels, input, now); },
                [&] {
                    if (queued) wake_fast_stage(*recorder);
                    queued = false;
                });
}

void event_writer_main(Shared<core::RecorderState> recorder, platform::ClickPlatform platform,
                       Shared<std::optional<core::LastPatternMatch>> last_match,
                       PatternWatchStarter start_pattern_watch) {
    EventWriterOptions options;
    if (start_pattern_watch)
        options.on_window_change = [&](const std::string& title) { start_pattern_watch(title, last_match); };
    run_event_writer(*recorder, platform, options);
    std::abort();  // run_event_writer returns only when asked to stop, and nothing asks here
}

}  // namespace pv::recording
