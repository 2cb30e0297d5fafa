#pragma once
// Which brain rule a click step follows.
#include <optional>
#include <string>
#include <vector>

#include "ai/screen_label.hpp"
#include "learning/brain.hpp"

namespace pv::replay {

// The best-scoring rule of the application (in single precision); of equal scores the earlier
// one. The step's own labels and the rule's action type play no part, by design.
std::optional<learning::BrainRule> choose_brain_rule(const std::vector<learning::BrainRule>& rules,
                                                     const std::string& app,
                                                     const std::vector<ai::ScreenLabel>& labels,
                                                     const std::string& goal);

}  // namespace pv::replay
