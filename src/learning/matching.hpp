#pragma once
// Which stored pattern the user's current work resembles.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/locked.hpp"
#include "core/app_state.hpp"
#include "core/command.hpp"
#include "learning/behavior_pattern.hpp"

namespace pv::learning {

struct ScoredPattern {
    const BehaviorPattern* pattern = nullptr;
    float score = 0;
};

// The best pattern by window title and typed text, in single precision; the earlier one wins a
// tie. None when no score is above 0.15.
std::optional<ScoredPattern> best_pattern_match(std::string_view title, std::string_view typed,
                                                const std::vector<BehaviorPattern>& patterns);

// The body of one pattern-watch thread: keeps a match among the data folder's patterns scoring
// above 0.3 in the slot.
void watch_patterns_for_window(const core::DataDir& data, const std::string& title,
                               const Shared<std::optional<core::LastPatternMatch>>& slot);

core::Reply match_pattern(core::CallEnv& env, std::string window_title, std::string typed_text);

}  // namespace pv::learning
