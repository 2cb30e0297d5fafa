#pragma once
// The body of the replay thread: one pattern's steps done again on the live desktop.
#include <string>

#include "learning/behavior_pattern.hpp"
#include "replay/replay_context.hpp"
#include "replay/replay_ports.hpp"

namespace pv::replay {

// Ends when the steps are done, when the running flag is found cleared before a step, or when
// an application cannot be brought to the front.
void run_replay(ReplayContext context, ReplayPorts& ports);

// Every non-overlapping occurrence of each variable's name replaced by its value, names in
// map order, each working on the result of the ones before.
std::string apply_variables(std::string text, const std::map<std::string, std::string>& variables);

}  // namespace pv::replay
