/*
 * Answers state queries by locking the shared processing and last-match slots only long enough to
 * read or clear them.
 */
#include "core/state_commands.hpp"

namespace pv::core {

Reply get_processing_status(CallEnv& env) {
    bool active = env.state.processing->lock()->active();
    return reply_bool(active);
}

Reply get_last_pattern_match(CallEnv& env) {
    json::Value reply;
    {
        // The slot's lock lives only inside this block, so it is released before reply_map builds
        // the answer.
        auto slot = env.state.last_match->lock();
        if (!slot->has_value()) return reply_null();
        reply = json::Value::object();
        reply.set("confidence", json::Value::from_f32_widened((*slot)->confidence));
        reply.set("task", json::Value::from_string((*slot)->task));
    }
    return reply_map(reply);
}

Reply clear_last_pattern_match(CallEnv& env) {
    env.state.last_match->lock()->reset();
    return reply_null();
}

}  // namespace pv::core
