#pragma once
// The one application state of the process.
//
// Lock rules, binding for all code:
//  1. Each part has its own lock; nobody locks AppState as a whole.
//  2. A command takes one part's lock at a time and releases it before taking another.
//     stop_session takes the recorder, session and processing locks in that order, each
//     released before the next, and the session lock once more at the end.
//  3. The only nestings are recorder lock, then label-list lock, and recorder lock, then the
//     event writer's inbox lock (the input callback, recording/event_queue.hpp). No code takes
//     the recorder lock while it holds either.
//  4. The window tracker holds the recorder lock while it hands a window change on; the
//     pattern-watch thread for a title written is started with no lock held (by the event
//     writer's fast stage, or by the tracker when no writer runs); a pattern-watch thread
//     takes only the last_match lock.
//  5. The events log (recording/session_log.hpp) is opened before the recorder lock is taken
//     and replaced only while it is held. Its lines are written by the event writer under the
//     log's own lock, never under the recorder lock, so the input callback never waits for a
//     write. The recorder lock may be held while the writer's queue lock is taken, never the
//     other way round.
//  6. The unsaved-crells lock is taken alone, by the writers of crells.json (stop_session after
//     its session lock is released, delete_crell), and held across the file's read and write.
//
// The shared parts are reference-counted: the long-lived threads and the short-lived
// pattern-watch, post-processing and replay threads take their own references when they start
// and never see AppState itself.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/lazy_part.hpp"
#include "common/locked.hpp"

namespace pv::core {

// Lines waiting for the event writer (recording/event_writer.hpp), defined there.
struct PendingEvents;

}  // namespace pv::core

namespace pv::recording {
class SessionLog;
}  // namespace pv::recording

namespace pv::replay {
struct ReplayState;
}  // namespace pv::replay

namespace pv::learning {
struct UnsavedCrells;
}  // namespace pv::learning

namespace pv::core {

struct RecorderState {
    // The session's events.jsonl, opened for appending, and the folder of its click crops.
    std::shared_ptr<recording::SessionLog> log;
    // Set once the event writer runs: every line then goes through it, in order.
    std::shared_ptr<PendingEvents> pending;
    // The last title written as a WindowChange (with the event writer: decided for writing).
    std::string last_window_title;
    double mouse_x = 0;
    double mouse_y = 0;
    bool recording = false;
};

struct ActiveSession {
    std::filesystem::path dir;
    std::optional<std::string> task_hint;
    std::uint64_t frame_count = 0;
};

struct LastPatternMatch {
    std::string task;
    float confidence = 0;
};

// "processing" is true while at least one post-processing run is going: a count, so the first
// run to finish does not clear it for the others.
struct ProcessingState {
    std::uint32_t runs = 0;
    bool active() const { return runs > 0; }
};

struct AppState {
    Shared<RecorderState> recorder_state = make_shared_locked<RecorderState>();
    // The replay's status and thread (replay/replay_state.hpp), made on the replay's first use.
    LazyPart<replay::ReplayState> replay;
    Shared<ProcessingState> processing = make_shared_locked<ProcessingState>();
    Locked<std::optional<ActiveSession>> active_session;
    // Stopped recordings that crells.json could not take (learning/crells.hpp), made on first use.
    LazyPart<learning::UnsavedCrells> unsaved_crells;
    Shared<std::optional<LastPatternMatch>> last_match =
        make_shared_locked<std::optional<LastPatternMatch>>();
};

}  // namespace pv::core
