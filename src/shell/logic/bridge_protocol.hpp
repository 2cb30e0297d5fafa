#pragma once
// The page bridge without the toolkit: the injected script, the message format, the checks a
// message must pass and where it goes, and the reply texts.
//
// The page posts (as JSON text) {"key": ..., "cmd": ..., "args": ...} or, when the arguments
// are bytes, {"key": ..., "cmd": ..., "bytes": true}. The reply is always {"ok": value} or
// {"err": "text"}, returned as a value so the page can reject with the plain text.
#include <set>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "context/permissions.hpp"

namespace pv::shell {

inline constexpr const char* kMessageHandlerName = "pv";
inline constexpr std::string_view kPluginPrefix = "shell:";

// The script injected at document start into the top frame of our own pages.
std::string bridge_script(const std::string& invoke_key);

struct BridgeMessage {
    std::string key;
    std::string cmd;
    json::Value args;
    bool bytes = false;
};
Result<BridgeMessage> parse_bridge_message(std::string_view text);

// True for an address of the application's own pages.
bool is_app_uri(std::string_view uri);

enum class Route { Refused, Core, Plugin };
struct RouteDecision {
    Route route = Route::Refused;
    std::string plugin_command;  // without the prefix, for Route::Plugin
    std::string error;           // for Route::Refused
};

inline constexpr const char* kRefusedText = "the request was refused: it does not come from the application's pages";

// page_uri is the sending view's current address. A wrong key or a foreign page is refused;
// plugin commands need the window's permission and an implementation.
RouteDecision route_message(const BridgeMessage& msg, std::string_view invoke_key, std::string_view window_label,
                            std::string_view page_uri, const context::Permissions& permissions,
                            const std::set<std::string, std::less<>>& implemented_plugin_commands);

std::string reply_ok(std::string_view value_json);
std::string reply_err(std::string_view text);

// What the navigation policy does with an address.
enum class NavigationVerdict { Allow, Ignore, OpenInBrowser };
NavigationVerdict judge_navigation(std::string_view uri, bool new_browsing_context);

}  // namespace pv::shell
