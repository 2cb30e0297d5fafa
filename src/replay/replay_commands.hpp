#pragma once
// start_replay, stop_replay and get_replay_status.
#include <functional>
#include <map>
#include <string>

#include "core/command.hpp"
#include "replay/replay_ports.hpp"
#include "replay/replay_state.hpp"

namespace pv::replay {

core::Reply start_replay(core::CallEnv& env, std::string pattern_id, json::Value variables);
core::Reply stop_replay(core::CallEnv& env);
core::Reply get_replay_status(core::CallEnv& env);

// The body of start_replay on ports of the caller's choosing; `variables` already decoded. The
// pattern is looked up among those of `data`.
core::Reply start_replay_on(core::AppState& state, const core::DataDir& data, const std::string& pattern_id,
                            std::map<std::string, std::string> variables, std::function<ReplayPorts()> make_ports);

// True while `state`'s replay thread lives (from a successful start until run_replay has
// returned and the thread let go of its context).
bool replay_thread_alive(const core::AppState& state);

inline constexpr const char* kReplayAlreadyRunning =
    "A replay is still running. Stop it and wait for it to end before starting another.";

}  // namespace pv::replay
