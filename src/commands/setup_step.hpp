#pragma once
// The set-up step that the shell runs once the event loop is ready, and that the headless
// driver runs too: it starts the two long-lived recorder threads.
#include <optional>
#include <vector>

#include "common/locked.hpp"
#include "common/result.hpp"
#include "ai/screen_label.hpp"
#include "core/app_state.hpp"
#include "core/data_dir.hpp"
#include "platform/platform.hpp"

namespace pv::commands {

// Starts "window-tracker", "event-writer" and "input-listener", detached, with the default
// 2 MiB stack, over `platform`'s foreground window, input source and click parts (names, crops,
// our own windows); each thread keeps its own references. The pattern watch reads the patterns
// of `data`. A thread that cannot be started is fatal ("Failed to spawn window tracker" /
// "Failed to spawn event writer" / "Failed to spawn input listener").
Status start_recorder_threads(const core::DataDir& data, Shared<core::RecorderState> recorder,
                              Shared<std::optional<core::LastPatternMatch>> last_match,
                              const platform::Platform& platform);

// The program's last step before it ends without unwinding: the lines of a session still
// recording that wait for their click label reach its log, and a stopped session's
// post-processing (the rebuilt brain, the frames' labels) gets to finish, each within its bound.
void finish_before_exit(core::AppState& state);

}  // namespace pv::commands
