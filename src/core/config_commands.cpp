/*
 * Command bodies that read and change the stored configuration. Each goes through read_config or
 * modify_config with the data folder and the platform's secret store from env.desktop. Changing
 * commands answer null or the store's error text. Reading commands treat a config that read_config
 * does not return as no config, answering null, an empty list or false rather than an error.
 */
#include "core/config_commands.hpp"

#include <cstdlib>

#include "core/config_store.hpp"
#include "core/server_program.hpp"

namespace pv::core {

namespace {
Reply status_reply(const Status& s) {
    if (!s) return Error{s.error()};
    return reply_null();
}
}  // namespace

Reply save_config(CallEnv& env, std::string worker_url, std::string worker_secret,
                  std::optional<bool> analytics_enabled) {
    // All three fields are overwritten; an absent analytics_enabled stores none.
    return status_reply(modify_config(env.desktop.data, *env.desktop.platform.secrets, [&](Config& c) {
        c.worker_url = std::move(worker_url);
        c.worker_secret = std::move(worker_secret);
        c.analytics_enabled = analytics_enabled;
        return true;
    }));
}

Reply load_config(CallEnv& env) {
    auto config = read_config(env.desktop.data, *env.desktop.platform.secrets);
    if (!config) return reply_null();
    return reply_record(*config);
}

Reply save_ai_connections(CallEnv& env, json::Value connections) {
    // The error uses the dispatcher's argument error format, so the page sees the same text it
    // would for any other argument.
    if (!connections.is_array())
        return Error{arg_error_text("save_ai_connections", "connections",
                                    json::type_error(connections, "a sequence").message)};
    std::vector<AIConnection> list;
    for (const json::Value& element : connections.items) {
        AIConnection conn;
        // Elements that fail to decode are dropped: [valid, 5, valid] saves two connections. The
        // stored list is replaced as a whole.
        if (!json::decode_value(element, conn)) list.push_back(std::move(conn));
    }
    return status_reply(modify_config(env.desktop.data, *env.desktop.platform.secrets, [&](Config& c) {
        c.ai_connections = std::move(list);
        return true;
    }));
}

Reply load_ai_connections(CallEnv& env) {
    // Stays an empty array when there is no config or no connection list.
    json::Value reply = json::Value::array();
    auto config = read_config(env.desktop.data, *env.desktop.platform.secrets);
    if (config && config->ai_connections) {
        for (const AIConnection& conn : *config->ai_connections) {
            json::Value o = json::Value::object();
            // A connection without a key answers "api_key": null rather than leaving the key out.
            o.set("api_key", conn.api_key ? json::Value::from_string(*conn.api_key) : json::Value::null());
            o.set("enabled", json::Value::from_bool(conn.enabled));
            o.set("id", json::Value::from_string(conn.id));
            o.set("model", json::Value::from_string(conn.model));
            o.set("name", json::Value::from_string(conn.name));
            o.set("provider", json::Value::from_string(conn.provider));
            reply.items.push_back(std::move(o));
        }
    }
    return reply_map(reply);
}

Reply is_setup_complete(CallEnv& env) {
    auto config = read_config(env.desktop.data, *env.desktop.platform.secrets);
    // A stored true flag decides at once. Otherwise a found server program counts as set up,
    // without writing the flag.
    if (config && config->setup_complete.value_or(false)) return reply_bool(true);
    return reply_bool(find_server_program(env.desktop.data.ollama_exe_path(), env.desktop.search_path).has_value());
}

Reply mark_setup_complete(CallEnv& env) {
    return status_reply(modify_config(env.desktop.data, *env.desktop.platform.secrets, [](Config& c) {
        c.setup_complete = true;
        return true;
    }));
}

}  // namespace pv::core
