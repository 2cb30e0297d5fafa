#pragma once
// The bodies of the two long-lived recorder threads.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/locked.hpp"
#include "ai/screen_label.hpp"
#include "core/app_state.hpp"
#include "platform/active_window.hpp"
#include "platform/click_platform.hpp"
#include "platform/input_source.hpp"
#include "platform/wall_clock.hpp"
#include "recording/recorder.hpp"

namespace pv::recording {

// Starts the pattern watch for a new foreground title (may be empty: then nothing starts).
using PatternWatchStarter =
    std::function<void(std::string title, Shared<std::optional<core::LastPatternMatch>> last_match)>;

// One step of the window tracker: a tracker pass and, when it wrote a change, the pattern watch
// for the new title, started once the recorder lock is released.
void tracker_step(Locked<core::RecorderState>& recorder, platform::ActiveWindow& window, const NowFn& now,
                  const Shared<std::optional<core::LastPatternMatch>>& last_match,
                  const PatternWatchStarter& start_pattern_watch);

// "window-tracker": every 500 ms one tracker pass over `window`; each change it writes itself
// (no event writer) starts a pattern watch after the recorder lock is released. Never returns.
[[noreturn]] void window_tracker_main(Shared<core::RecorderState> recorder,
                                      Shared<std::optional<core::LastPatternMatch>> last_match,
                                      PatternWatchStarter start_pattern_watch,
                                      std::shared_ptr<platform::ActiveWindow> window,
                                      std::shared_ptr<platform::WallClock> clock);

// "input-listener": observes input from `source` and feeds every event to the input callback;
// each time the source has handed over what it read, wakes the event writer's fast stage for
// the lines queued meanwhile. Returns only when observation cannot be set up (no display, no
// RECORD extension).
void input_listener_main(Shared<core::RecorderState> recorder, Shared<std::vector<ai::ScreenLabel>> labels,
                         std::shared_ptr<platform::InputSource> source, std::shared_ptr<platform::WallClock> clock);

// "event-writer": writes every line that the input callback and the window tracker queue, in
// order, each after its slow part (own-window check, the window of a click, click label, click
// crop); each title it writes as a window change starts a pattern watch. Never returns.
[[noreturn]] void event_writer_main(Shared<core::RecorderState> recorder, platform::ClickPlatform platform,
                                    Shared<std::optional<core::LastPatternMatch>> last_match,
                                    PatternWatchStarter start_pattern_watch);

}  // namespace pv::recording
