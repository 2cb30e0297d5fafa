#include "ai/launch_ping.hpp"

#include <charconv>
#include <utility>

#include "ai/os_text.hpp"
#include "ai/system_specs.hpp"
#include "common/json.hpp"
#include "core/config_store.hpp"
#include "core/desktop.hpp"

namespace pv::ai {

std::string make_install_id(std::uint64_t ms) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, ms, 16);
    (void)ec;  // 16 hex digits always fit
    return "pv-" + std::string(buf, end);
}

std::string launch_ping_body(const LaunchPing& p) {
    json::Writer w;
    w.begin_object();
    w.key("event");
    w.string(p.event);
    w.key("install_id");
    w.string(p.install_id);
    w.key("os");
    w.string(p.os);
    w.key("ram_gb");
    w.u64(p.ram_gb);
    w.key("version");
    w.string(p.version);
    w.end_object();
    return w.take();
}

core::Reply send_ping(core::CallEnv& env) {
    std::string base = env.desktop.analytics_endpoint;
    // Without an endpoint there is no ping, so no identifier is made or stored either.
    if (base.empty()) return core::reply_null();

    // Read, identifier and write as one step under the configuration lock, so a configuration
    // command running meanwhile neither loses the identifier nor has its change lost.
    std::optional<std::string> install_id;
    (void)core::modify_config(env.desktop.data, *env.desktop.platform.secrets, [&](core::Config& c) {
        if (c.analytics_enabled.has_value() && !*c.analytics_enabled) return false;
        if (c.install_id) {
            install_id = c.install_id;
            return false;
        }
        c.install_id = make_install_id(env.desktop.platform.wall_clock->now_ms());
        install_id = c.install_id;
        return true;
    });
    // A failed write is ignored: the ping still carries the new identifier.
    if (!install_id) return core::reply_null();

    auto& info = *env.desktop.platform.system;
    LaunchPing ping;
    ping.install_id = *install_id;
    ping.os = os_text(info.os_version());
    ping.ram_gb = ram_gb(info);
    env.runtime.blocking.post([base = std::move(base), body = launch_ping_body(ping)] {
        post_launch_ping(base, body);
    });
    return core::reply_null();
}

}  // namespace pv::ai
