#pragma once
// The post-processing run of a stopped session, on a detached thread of its own. It does the
// slow work the page does not wait for: the frames' work (text labels written into the events
// log, frame descriptions) and then the brain rebuild. "processing" stays true while any run is
// going: each run holds one count of the processing state and gives it back however it ends.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/locked.hpp"
#include "core/app_state.hpp"

namespace pv::learning {

// A stopped session: its folder, and the id of the pattern stop_session saved for it (none when
// none was saved), so that labels found later reach that pattern.
struct StoppedSession {
    std::filesystem::path dir;
    std::optional<std::string> pattern_id;
};

// The frame work of one stopped session: recognising the text near its clicks, labelling the
// clicks in the events log and in the session's pattern, describing the frames.
using FrameWork = std::function<void(const StoppedSession& session)>;

// What one run does; the caller builds them (learning/frame_work.hpp: from the Desktop).
struct PostprocessSteps {
    FrameWork frame_work;              // none: skipped
    std::function<void()> rebuild;     // the brain rebuild; none: skipped
};

// The body of one run. The caller has already counted the run in `processing`; the body gives
// the count back as its last act, on every path.
void postprocess_session(const StoppedSession& session, Shared<core::ProcessingState> processing,
                         const PostprocessSteps& steps);

// Starts the body with `steps` on a detached thread; a thread that cannot be started is fatal.
void start_postprocess(StoppedSession session, Shared<core::ProcessingState> processing, PostprocessSteps steps);

// Waits until no run started by start_postprocess is going, at most `limit`; true when none
// is. The process ends without unwinding, so its exit paths wait here first: a run cut off
// mid-way would lose the rebuilt brain and the frames' labels.
bool wait_for_postprocess(std::chrono::milliseconds limit);
inline constexpr std::chrono::seconds kExitWaitForPostprocess{30};

}  // namespace pv::learning
