/*
 * Two command handlers that answer with a JSON map about the brain knowledge. build_brain rebuilds
 * it from the data folder, using the platform's wall clock, and reports when it was updated and
 * how many rules it holds. get_brain_stats only loads the stored knowledge, then adds up to five
 * leading rules and the replay total.
 */
#include "learning/brain_commands.hpp"

#include <algorithm>

#include "learning/brain.hpp"

namespace pv::learning {

core::Reply build_brain(core::CallEnv& env) {
    BrainKnowledge brain = rebuild_brain(env.desktop.data, *env.desktop.platform.wall_clock);
    json::Value reply = json::Value::object();
    reply.set("last_updated", json::Value::from_string(brain.last_updated));
    reply.set("rules_count", json::Value::from_u64(brain.rules.size()));
    return core::reply_map(reply);
}

core::Reply get_brain_stats(core::CallEnv& env) {
    BrainKnowledge brain = load_brain(env.desktop.data);
    json::Value top = json::Value::array();
    // The first five rules are taken in stored order; with two rules, shown is 2 and only two
    // entries are added.
    std::size_t shown = std::min<std::size_t>(5, brain.rules.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const BrainRule& r = brain.rules[i];
        json::Value rule = json::Value::object();
        rule.set("action", json::Value::from_string(r.action_type));
        rule.set("app", json::Value::from_string(r.trigger_app));
        rule.set("confidence", json::Value::from_f32_widened(r.confidence));
        rule.set("fail", json::Value::from_u64(r.fail_count));
        rule.set("success", json::Value::from_u64(r.success_count));
        // A rule without a target is sent as JSON null rather than left out, so every entry
        // carries the same six keys.
        rule.set("target", r.action_target ? json::Value::from_string(*r.action_target) : json::Value::null());
        top.items.push_back(std::move(rule));
    }
    json::Value reply = json::Value::object();
    reply.set("last_updated", json::Value::from_string(brain.last_updated));
    reply.set("rules_count", json::Value::from_u64(brain.rules.size()));
    reply.set("top_rules", std::move(top));
    reply.set("total_replays", json::Value::from_u64(brain.total_replays));
    return core::reply_map(reply);
}

}  // namespace pv::learning
