/*
 * Handles the replay commands. start_replay decodes the variables. start_replay_on then reads and
 * checks the pattern and claims the single replay slot through the thread's alive flag. It then
 * marks the shared status running and starts a detached thread that makes its ports and runs the
 * replay. stop_replay only changes the shared status. get_replay_status reports that status
 * together with the alive flag. The flag goes back to false when the thread ends, or at once when
 * no thread could be made.
 */
#include "replay/replay_commands.hpp"

#include <system_error>
#include <thread>
#include <tuple>

#include "common/files.hpp"
#include "learning/fast_pattern_reader.hpp"
#include "learning/pattern_store.hpp"
#include "replay/replay_engine.hpp"
#include "replay/replay_ports.hpp"

namespace pv::replay {

namespace {

// The status's own keys first, then whether the replay thread lives.
struct StatusReply : ReplayStatus {
    bool thread_alive = false;
};

}  // namespace

}  // namespace pv::replay

// Serialises StatusReply as every field of ReplayStatus followed by thread_alive.
template <>
struct pv::json::Record<pv::replay::StatusReply> {
    static constexpr const char* name = "ReplayStatusReply";
    static auto fields() {
        return std::tuple_cat(Record<pv::replay::ReplayStatus>::fields(),
                              std::tuple{field("thread_alive", &pv::replay::StatusReply::thread_alive)});
    }
};

namespace pv::replay {

namespace {

Result<std::map<std::string, std::string>> decode_variables(const json::Value& v) {
    auto bad = [](const json::Value& found, const char* expected) {
        return Error{core::arg_error_text("start_replay", "variables",
                                          json::type_error(found, expected).message)};
    };
    // The variables must be an object whose members are all strings; the first one that is not
    // fails the whole decode.
    if (!v.is_object()) return bad(v, "a map");
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : v.members) {
        if (!value.is_string()) return bad(value, "a string");
        // A name given twice keeps its later value.
        out[name] = value.text;
    }
    return out;
}

}  // namespace

bool replay_thread_alive(const core::AppState& state) { return replay_state(state)->thread->alive.load(); }

core::Reply start_replay_on(core::AppState& state, const core::DataDir& data, const std::string& pattern_id,
                            std::map<std::string, std::string> variables, std::function<ReplayPorts()> make_ports) {
    auto path = learning::pattern_file_path(data, pattern_id);
    // With no file for the id, the message carries the system's text for a missing file.
    if (!path) return Error{"Pattern not found: " + os_error_text(ENOENT)};
    auto text = learning::read_pattern_file(*path);
    if (!text) return Error{"Pattern not found: " + text.error()};
    auto pattern = learning::read_pattern_checked(*text);
    if (!pattern) return Error{"Invalid pattern: " + pattern.error()};

    const std::shared_ptr<ReplayState> replay = replay_state(state);
    const std::shared_ptr<ReplayThread> thread = replay->thread;
    bool idle = false;
    // Succeeds only when alive was false, so of two racing starts just one launches a thread; the
    // other gets kReplayAlreadyRunning.
    if (!thread->alive.compare_exchange_strong(idle, true)) return Error{kReplayAlreadyRunning};

    ReplayContext ctx;
    ctx.steps = clone_steps(pattern->steps);
    ctx.goal = pattern->task_type;
    ctx.status = replay->status;
    ctx.variables = std::move(variables);
    ctx.total_steps = ctx.steps.size();

    // The previous status is kept so it can be put back if the thread cannot be created.
    replay::ReplayStatus before;
    {
        auto s = replay->status->lock();
        before = *s;
        s->running = true;
        s->current_step = 0;
        s->total_steps = ctx.total_steps;
        s->current_action = "Starting in 3 seconds...";
        s->error.reset();
    }
    try {
        // The thread owns the context, the port factory and a shared handle to the thread record,
        // so none depends on this call's lifetime.
        std::thread([ctx = std::move(ctx), make_ports = std::move(make_ports), thread]() mutable {
            const Shared<replay::ReplayStatus> status = ctx.status;
            // An exception leaving a thread would end the process.
            try {
                ReplayPorts ports = make_ports();
                run_replay(std::move(ctx), ports);
            } catch (const std::exception& e) {
                end_replay_with_error(status, replay_failed_text(e.what()));
            } catch (...) {
                end_replay_with_error(status, replay_failed_text("an unexpected error"));
            }
            // Cleared only after run_replay has returned, so a new start cannot overlap this
            // replay.
            thread->alive.store(false);
        }).detach();
    } catch (const std::system_error& e) {
        // No thread: the banner must not show a replay that never runs.
        *replay->status->lock() = std::move(before);
        // Freed so a later start can claim the slot.
        thread->alive.store(false);
        return Error{std::string("Could not start the replay: ") + e.what()};
    }
    return core::reply_null();
}

core::Reply start_replay(core::CallEnv& env, std::string pattern_id, json::Value variables) {
    auto vars = decode_variables(variables);
    if (!vars) return Error{vars.error()};
    // The thread makes its ports from its own copy: the Desktop is the caller's.
    return start_replay_on(env.state, env.desktop.data, pattern_id, std::move(vars).value(),
                           [desktop = env.desktop] { return replay_ports_of(desktop); });
}

core::Reply stop_replay(core::CallEnv& env) {
    auto s = replay_state(env.state)->status->lock();
    // The thread ends afterwards, on its own; until then replay_thread_alive still answers true.
    s->running = false;
    s->current_action = "Stopped by user";
    return core::reply_null();
}

core::Reply get_replay_status(core::CallEnv& env) {
    // The status itself, then whether the replay thread still lives: after a stop it ends a
    // moment later, and the pages keep the banner until it has.
    const bool alive = replay_thread_alive(env.state);
    // The reply carries a snapshot of the status, not the live shared object.
    return core::reply_record(StatusReply{replay_state(env.state)->status->snapshot(), alive});
}

}  // namespace pv::replay
