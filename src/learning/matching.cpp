/*
 * Ranks stored patterns against a window title and optional typed text. best_pattern_match does
 * the scoring and is shared by both callers. watch_patterns_for_window loads the data folder's
 * patterns and writes a strong match into the shared slot. match_pattern loads them for one call
 * and answers with the winner's fields, or null when none scores.
 */
#include "learning/matching.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "learning/pattern_store.hpp"

namespace pv::learning {

std::optional<ScoredPattern> best_pattern_match(std::string_view title, std::string_view typed,
                                                const std::vector<BehaviorPattern>& patterns) {
    std::optional<ScoredPattern> best;
    float best_score = 0.0f;
    for (const BehaviorPattern& p : patterns) {
        // Patterns below 0.3 confidence never compete.
        if (p.confidence < 0.3f) continue;
        float sum = 0.0f;
        for (const BehaviorStep& s : p.steps) {
            // A step earns 0.5 when either title contains the other, so both a shorter and a
            // longer step title match.
            if (contains(s.window_title, title) || contains(title, s.window_title)) sum += 0.5f;
            if (!typed.empty() && s.typed_text && contains(*s.typed_text, typed)) sum += 0.3f;
        }
        // The per-step average is weighted by confidence. Example: 4 steps, 2 title hits and 1
        // typed hit give 1.3 / 4 = 0.325, and at confidence 0.8 that is 0.26. A pattern with no
        // steps divides by 1 and scores 0.
        float score = sum / std::max(1.0f, static_cast<float>(p.steps.size())) * p.confidence;
        // Strict comparisons mean a later equal score never replaces the earlier one.
        if (score > best_score && score > 0.15f) {
            best = ScoredPattern{&p, score};
            best_score = score;
        }
    }
    return best;
}

void watch_patterns_for_window(const core::DataDir& data, const std::string& title,
                               const Shared<std::optional<core::LastPatternMatch>>& slot) {
    std::vector<BehaviorPattern> patterns = load_patterns(data);
    auto best = best_pattern_match(title, "", patterns);
    // A weaker match leaves the slot as it was rather than clearing it.
    if (!best || !(best->score > 0.3f)) return;
    core::LastPatternMatch match{best->pattern->auto_name, best->score};
    auto guard = slot->lock();
    *guard = std::move(match);
}

core::Reply match_pattern(core::CallEnv& env, std::string window_title, std::string typed_text) {
    std::vector<BehaviorPattern> patterns = load_patterns(env.desktop.data);
    auto best = best_pattern_match(window_title, typed_text, patterns);
    if (!best) return core::reply_null();
    const BehaviorPattern& p = *best->pattern;
    json::Value vars = json::Value::array();
    for (const std::string& v : p.variables) vars.items.push_back(json::Value::from_string(v));
    json::Value reply = json::Value::object();
    reply.set("confidence", json::Value::from_f32_widened(best->score));
    reply.set("pattern_id", json::Value::from_string(p.id));
    reply.set("stability", json::Value::from_f32_widened(p.stability_score));
    reply.set("task", json::Value::from_string(p.auto_name));
    reply.set("task_type", json::Value::from_string(p.task_type));
    reply.set("variables", std::move(vars));
    return core::reply_map(reply);
}

}  // namespace pv::learning
