#include "learning/stop_session.hpp"

#include <cstdio>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/time_format.hpp"
#include "learning/crells.hpp"
#include "learning/frame_work.hpp"
#include "learning/pattern_analysis.hpp"
#include "learning/pattern_store.hpp"
#include "learning/postprocess.hpp"
#include "learning/steps.hpp"
#include "recording/event_queue.hpp"
#include "recording/events_log.hpp"

namespace pv::learning {

namespace {

// Writes the pattern's file; false when it could not be written.
bool save_pattern(const core::DataDir& data, const BehaviorPattern& p) {
    auto path = pattern_file_path(data, p.id);
    if (!path) return false;
    Status st = write_file_atomic(*path, write_behavior_pattern(p));
    if (!st) {
        std::fprintf(stderr, "pattern %s not saved: %s\n", p.id.c_str(), st.error().c_str());
        return false;
    }
    return true;
}

}  // namespace

core::Reply stop_session(core::CallEnv& env, std::optional<std::string> title) {
    if (const auto& elements = env.desktop.platform.click.elements) elements->follow_popups(false);
    // The run's steps are built here, so the run keeps what it needs of the Desktop itself.
    return stop_session_with(
        env.state, env.desktop.data, *env.desktop.platform.wall_clock, title,
        [&desktop = env.desktop](StoppedSession session, Shared<core::ProcessingState> processing) {
            start_postprocess(std::move(session), std::move(processing), postprocess_steps_of(desktop));
        });
}

core::Reply stop_session_with(core::AppState& state, const core::DataDir& data, platform::WallClock& clock,
                              const std::optional<std::string>& title, const StartPostprocess& start) {
    // Every line of the session is in the log before it is read.
    recording::stop_recording(*state.recorder_state);
    core::ActiveSession session;
    {
        auto active = state.active_session.lock();
        if (!active->has_value()) return Error{"No active session"};
        session = **active;
    }
    {
        auto processing = state.processing->lock();
        ++processing->runs;
    }

    std::vector<json::Value> events = recording::read_events_log(session.dir);
    std::vector<BehaviorStep> steps = build_steps(events);
    events.clear();

    std::optional<std::string> saved_name;
    StoppedSession stopped{session.dir, std::nullopt};
    if (!steps.empty()) {
        PatternInputs in;
        in.task_hint = session.task_hint;
        const LocalTime stop_time = clock.local(clock.now_ms());
        in.local_hour = stop_time.hour;
        in.id_time = stop_time;
        in.recorded_time = clock.local(clock.now_ms());
        BehaviorPattern pattern = derive_pattern(std::move(steps), in, load_patterns(data));
        if (save_pattern(data, pattern)) {
            saved_name = pattern.auto_name;
            stopped.pattern_id = pattern.id;
        }
    }
    // Started once the pattern is on disk, so the run's brain rebuild always includes it and
    // its labels can be written into it.
    start(std::move(stopped), state.processing);

    Crell crell;
    const LocalTime crell_time = clock.local(clock.now_ms());
    if (title)
        crell.title = *title;
    else if (saved_name)
        crell.title = *saved_name;
    else
        crell.title = format_default_task_title(crell_time);
    crell.id = format_id_stamp(crell_time);
    crell.date = format_display_date(crell_time);
    crell.screenshots_count = session.frame_count;
    crell.session_dir = make_valid_utf8(session.dir.string());

    // A crell the list cannot take stays in memory and goes into the next list written: the
    // session folder it names is kept, and the page hears that the recording is not saved.
    Status saved = update_crells(data, *state.unsaved_crells.get(),
                                 [&](std::vector<Crell>& list) { list.insert(list.begin(), crell); });

    state.active_session.lock()->reset();
    if (!saved) return Error{"The recording could not be saved: " + saved.error()};
    return serialize_crell(crell);
}

}  // namespace pv::learning
