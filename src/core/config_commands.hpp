/*
 * Declares the commands that save and load the worker settings, the AI connections and the set-up
 * flag; each takes the call's CallEnv and answers a Reply.
 */
#pragma once
// The commands on config.json.
#include <optional>
#include <string>

#include "core/command.hpp"

namespace pv::core {

Reply save_config(CallEnv& env, std::string worker_url, std::string worker_secret,
                  std::optional<bool> analytics_enabled);
Reply load_config(CallEnv& env);
Reply save_ai_connections(CallEnv& env, json::Value connections);
Reply load_ai_connections(CallEnv& env);
Reply is_setup_complete(CallEnv& env);
Reply mark_setup_complete(CallEnv& env);

}  // namespace pv::core
