/*
 * Picks the brain rule a click step follows. Rules under 0.3 confidence, or whose trigger does not
 * match the application, are skipped. Each remaining rule scores its confidence, raised when its
 * target is among the screen labels or its trigger holds the goal. The highest score wins.
 */
#include "replay/brain_choice.hpp"

#include "common/text.hpp"
#include "replay/target_finding.hpp"

namespace pv::replay {

std::optional<learning::BrainRule> choose_brain_rule(const std::vector<learning::BrainRule>& rules,
                                                     const std::string& app,
                                                     const std::vector<ai::ScreenLabel>& labels,
                                                     const std::string& goal) {
    const std::string app_lower = to_lower(app);
    const std::string goal_lower = to_lower(goal);
    const learning::BrainRule* best = nullptr;
    float best_score = 0;
    for (const auto& rule : rules) {
        if (rule.confidence < 0.3f) continue;
        const std::string trigger = to_lower(rule.trigger_app);
        // Both names are lowered, and the trigger matches when it equals the application name or
        // is contained in it.
        if (trigger != app_lower && !contains(app_lower, trigger)) continue;
        float score = rule.confidence;
        if (rule.action_target) {
            for (const auto& label : labels) {
                if (names_match(label.text, *rule.action_target)) {
                    // Only the first matching label counts: confidence 0.6 with its target on
                    // screen scores 0.9, and with the goal in the trigger as well, 1.08.
                    score *= 1.5f;
                    break;
                }
            }
        }
        if (!goal.empty() && contains(trigger, goal_lower)) score *= 1.2f;
        // The first eligible rule is taken whatever its score; after that, strict greater keeps
        // the earlier rule on ties.
        if (!best || score > best_score) {
            best = &rule;
            best_score = score;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace pv::replay
