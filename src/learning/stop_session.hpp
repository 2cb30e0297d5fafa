#pragma once
// stop_session: ends the recording, turns its events log into a pattern and a crell.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/command.hpp"
#include "learning/postprocess.hpp"
#include "platform/wall_clock.hpp"

namespace pv::learning {

// Starts the post-processing run of a stopped session (tests replace it).
using StartPostprocess = std::function<void(StoppedSession session, Shared<core::ProcessingState> processing)>;

core::Reply stop_session(core::CallEnv& env, std::optional<std::string> title);
// The pattern and the crell go into `data`, dated by `clock`.
core::Reply stop_session_with(core::AppState& state, const core::DataDir& data, platform::WallClock& clock,
                              const std::optional<std::string>& title, const StartPostprocess& start_postprocess);

}  // namespace pv::learning
