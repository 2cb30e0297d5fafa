#include "learning/stop_session.hpp"

#include <cstdio>

#include "common/files.hpp"
#include "common/text.hpp"
#include "common/time_format.hpp"
#include "learning/crells.hpp"
#include "learning/pattern_analysis.hpp"
#include "learning/pattern_store.hpp"
#include "learning/postprocess.hpp"
#include "learning/steps.hpp"
#include "recording/event_lines.hpp"
#include "recording/session_files.hpp"

namespace pv::learning {

namespace {

// The log as text; missing, unreadable or not UTF-8 all read as empty.
std::string read_events_text(const std::filesystem::path& dir) {
    auto text = read_file_no_follow(dir / recording::kEventsFileName, recording::kMaxEventsFileBytes);
    if (!text || !is_valid_utf8(*text)) return {};
    return std::move(*text);
}

// Writes the pattern's file; the saved pattern's name, or none when it could not be written.
std::optional<std::string> save_pattern(const BehaviorPattern& p) {
    auto path = pattern_file_path(p.id);
    if (!path) return std::nullopt;
    Status st = write_file_atomic(*path, write_behavior_pattern(p));
    if (!st) {
        std::fprintf(stderr, "pattern %s not saved: %s\n", p.id.c_str(), st.error().c_str());
        return std::nullopt;
    }
    return p.auto_name;
}

}  // namespace

core::Reply stop_session(core::CallEnv& env, std::optional<std::string> title) {
    return stop_session_with(env.state, title, start_postprocess);
}

core::Reply stop_session_with(core::AppState& state, const std::optional<std::string>& title,
                              const StartPostprocess& start) {
    {
        auto rec = state.recorder_state->lock();
        rec->recording = false;
        if (rec->events_file) rec->events_file->close();
        rec->events_file.reset();
    }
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

    std::vector<json::Value> events = recording::parse_event_lines(read_events_text(session.dir));
    std::vector<BehaviorStep> steps = build_steps(events);
    events.clear();

    std::optional<std::string> saved_name;
    if (!steps.empty()) {
        PatternInputs in;
        in.task_hint = session.task_hint;
        std::uint64_t stop_ms = now_ms();
        in.local_hour = local_hour_of(stop_ms);
        in.id_ms = stop_ms;
        in.recorded_ms = now_ms();
        BehaviorPattern pattern = derive_pattern(std::move(steps), in, load_patterns());
        saved_name = save_pattern(pattern);
    }
    // Started once the pattern is on disk, so the run's brain rebuild always includes it.
    start(session.dir, state.processing);

    Crell crell;
    std::uint64_t crell_ms = now_ms();
    if (title)
        crell.title = *title;
    else if (saved_name)
        crell.title = *saved_name;
    else
        crell.title = format_default_task_title(crell_ms);
    crell.id = format_id_stamp(crell_ms);
    crell.date = format_display_date(crell_ms);
    crell.screenshots_count = session.frame_count;
    crell.session_dir = make_valid_utf8(session.dir.string());

    std::vector<Crell> crells = read_crells();
    crells.insert(crells.begin(), crell);
    write_crells(crells);

    state.active_session.lock()->reset();
    return serialize_crell(crell);
}

}  // namespace pv::learning
