#pragma once
// From the events of a session's log to its behaviour steps.
#include <string>
#include <vector>

#include "common/json.hpp"
#include "learning/behavior_pattern.hpp"

namespace pv::learning {

// The steps of the events, taken in file order (never sorted by time). A step runs from one
// window change to the next; events before the first window change belong to no step.
std::vector<BehaviorStep> build_steps(const std::vector<json::Value>& events);

// Removes the last whole UTF-8 character (a Backspace); nothing when empty.
void utf8_pop_back(std::string& text);

}  // namespace pv::learning
