#pragma once
// What one replay thread owns: built by start_replay and moved into the thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/locked.hpp"
#include "core/app_state.hpp"
#include "replay/replay_state.hpp"
#include "learning/behavior_pattern.hpp"

namespace pv::replay {

struct ReplayContext {
    std::vector<learning::BehaviorStep> steps;
    std::string goal;  // the pattern's task_type, as stored
    Shared<replay::ReplayStatus> status;
    // Applied in byte order of the names: the pages send no order of their own.
    std::map<std::string, std::string> variables;
    std::uint64_t total_steps = 0;
};

// An independent copy of the steps.
inline std::vector<learning::BehaviorStep> clone_steps(const std::vector<learning::BehaviorStep>& steps) {
    return steps;
}

}  // namespace pv::replay
