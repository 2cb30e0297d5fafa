#pragma once
// The launch ping: one anonymous launch event to the analytics endpoint per start of the main
// page, unless config.json switches analytics off. The command answers at once; the request
// runs on a task nobody waits for.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/command.hpp"

namespace pv::ai {

inline constexpr const char* kLaunchPingVersion = "0.1.1";
inline constexpr std::chrono::milliseconds kLaunchPingTimeout{5000};

struct LaunchPing {
    std::string event = "launch";
    std::string install_id;
    std::string os;
    std::uint64_t ram_gb = 0;
    std::string version = kLaunchPingVersion;
};

// "pv-" and the time in lowercase hexadecimal, no leading zeros: 1700000000000 -> pv-18bcfe56800.
std::string make_install_id(std::uint64_t ms);

// Compact JSON, keys in alphabetical order.
std::string launch_ping_body(const LaunchPing& ping);

// The base address the build names (PV_ANALYTICS_ENDPOINT); empty unless a release names one.
// The program's Desktop carries it as analytics_endpoint.
std::string built_in_analytics_endpoint();

// POSTs the body to "<base>/ping" and drops whatever comes back; failures are ignored.
void post_launch_ping(const std::string& base, const std::string& body,
                      std::chrono::milliseconds timeout = kLaunchPingTimeout);

// Pings env.desktop.analytics_endpoint (empty: nothing is made, stored or sent) with the facts
// of env.desktop.platform.system.
core::Reply send_ping(core::CallEnv& env);

}  // namespace pv::ai
