#pragma once
// The one application state of the process.
//
// Lock rules, binding for all code:
//  1. Each part has its own lock; nobody locks AppState as a whole.
//  2. A command takes one part's lock at a time and releases it before taking another.
//     stop_session takes the recorder, session and processing locks in that order, each
//     released before the next, and the session lock once more at the end.
//  3. The only nesting is recorder lock, then label-list lock (the input callback). No code
//     takes the recorder lock while it holds the label-list lock.
//  4. The window tracker holds the recorder lock while it appends a window change and starts
//     its pattern-watch thread only after releasing it; a pattern-watch thread takes only the
//     last_match lock.
//  5. The events log handle is opened before the recorder lock is taken and is written,
//     replaced and closed only while the recorder lock is held.
//
// The shared parts are reference-counted: the long-lived threads and the short-lived
// pattern-watch, post-processing and replay threads take their own references when they start
// and never see AppState itself.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/append_file.hpp"
#include "common/json_record.hpp"
#include "common/locked.hpp"

namespace pv::core {

// Lines waiting for the event writer (recording/event_writer.hpp), defined there.
struct PendingEvents;

struct RecorderState {
    std::optional<AppendFile> events_file;  // the session's events.jsonl, opened for appending
    std::filesystem::path session_dir;      // where the session's click crops go
    // Set once the event writer runs: input lines then go through it, in order.
    std::shared_ptr<PendingEvents> pending;
    std::string last_window_title;
    double mouse_x = 0;
    double mouse_y = 0;
    bool recording = false;
};

struct ScreenLabel {
    std::string text;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct ReplayStatus {
    bool running = false;
    std::uint64_t current_step = 0;
    std::uint64_t total_steps = 0;
    std::string current_action;
    std::optional<std::string> error;
};

// Whether this state's replay thread lives (from a successful start until the thread let go of
// its context). One replay per state: a second thread would drive the same status and desktop.
// Shared, so the thread keeps it after the state that started it.
struct ReplayThread {
    std::atomic<bool> alive{false};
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
    Shared<std::vector<ScreenLabel>> screen_labels = make_shared_locked<std::vector<ScreenLabel>>();
    Shared<ReplayStatus> replay_status = make_shared_locked<ReplayStatus>();
    std::shared_ptr<ReplayThread> replay_thread = std::make_shared<ReplayThread>();
    Shared<ProcessingState> processing = make_shared_locked<ProcessingState>();
    Locked<std::optional<ActiveSession>> active_session;
    Shared<std::optional<LastPatternMatch>> last_match =
        make_shared_locked<std::optional<LastPatternMatch>>();
};

}  // namespace pv::core

template <>
struct pv::json::Record<pv::core::ReplayStatus> {
    static constexpr const char* name = "ReplayStatus";
    static auto fields() {
        using R = pv::core::ReplayStatus;
        return std::tuple{field("running", &R::running), field("current_step", &R::current_step),
                          field("total_steps", &R::total_steps),
                          field("current_action", &R::current_action), field("error", &R::error)};
    }
};
