#include "shell/logic/bridge_protocol.hpp"

#include <sodium.h>

#include "commands/dispatch.hpp"
#include "core/command.hpp"

namespace pv::shell {

std::string bridge_script(const std::string& invoke_key) {
    json::Writer key;
    key.string(invoke_key);
    // Everything the page could replace later is taken at document start, so page scripts
    // cannot see the key by patching JSON or the handler.
    return R"JS((() => {
  "use strict";
  const key = )JS" + key.take() + R"JS(;
  const handler = window.webkit.messageHandlers.)JS" + kMessageHandlerName + R"JS(;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const create = Object.create;
  const isView = ArrayBuffer.isView;
  const handlers = [];
  const shell = Object.freeze({
    invoke(cmd, args) {
      const bytes = args instanceof ArrayBuffer || isView(args);
      // No prototype: a page's Object.prototype.toJSON never sees the message, nor its key.
      const msg = create(null);
      msg.key = key;
      msg.cmd = String(cmd);
      if (bytes) msg.bytes = true;
      else msg.args = args === undefined ? {} : args;
      let text;
      try { text = stringify(msg); } catch (e) { return Promise.resolve(stringify({ err: String(e) })); }
      return post(text);
    },
    onEvent(fn) { if (typeof fn === "function") handlers.push(fn); },
    _emit(event, payload) {
      for (const fn of handlers.slice()) {
        try { fn(event, payload); } catch (e) { console.error(e); }
      }
    },
  });
  Object.defineProperty(window, "__PV_SHELL__", { value: shell, writable: false, configurable: false });
})();
)JS";
}

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
    auto v = json::parse(text);
    if (!v || !v->is_object()) return Error{"the request is not a JSON object"};
    BridgeMessage m;
    const auto* key = v->find("key");
    const auto* cmd = v->find("cmd");
    if (key && key->is_string()) m.key = key->text;
    if (!cmd || !cmd->is_string()) return Error{"the request names no command"};
    m.cmd = cmd->text;
    if (const auto* bytes = v->find("bytes"); bytes && bytes->kind == json::Kind::Bool && bytes->boolean) {
        m.bytes = true;
    } else if (const auto* args = v->find("args")) {
        m.args = *args;
    } else {
        m.args = json::Value::object();
    }
    return m;
}

bool is_app_uri(std::string_view uri) {
    std::string prefix = std::string(context::kAppOrigin) + "/";
    return uri.substr(0, prefix.size()) == prefix;
}

RouteDecision route_message(const BridgeMessage& msg, std::string_view invoke_key, std::string_view window_label,
                            std::string_view page_uri, const context::Permissions& permissions,
                            const std::set<std::string, std::less<>>& implemented_plugin_commands) {
    RouteDecision d;
    bool key_ok = !invoke_key.empty() && msg.key.size() == invoke_key.size() &&
                  sodium_memcmp(msg.key.data(), invoke_key.data(), invoke_key.size()) == 0;
    if (!key_ok || !is_app_uri(page_uri)) {
        d.error = kRefusedText;
        return d;
    }
    std::string_view cmd = msg.cmd;
    if (cmd.substr(0, kPluginPrefix.size()) != kPluginPrefix) {
        d.route = Route::Core;
        return d;
    }
    std::string_view plugin = cmd.substr(kPluginPrefix.size());
    if (!permissions.allows(window_label, context::kAppOrigin, plugin)) {
        d.error = "Command " + msg.cmd + " is not allowed in window \"" + std::string(window_label) + "\"";
        return d;
    }
    if (!implemented_plugin_commands.count(plugin)) {
        d.error = commands::not_found_text(msg.cmd);
        return d;
    }
    d.route = Route::Plugin;
    d.plugin_command = std::string(plugin);
    return d;
}

std::string reply_ok(std::string_view value_json) {
    return "{\"ok\":" + std::string(value_json) + "}";
}

std::string reply_err(std::string_view text) {
    json::Writer w;
    w.begin_object();
    w.key("err");
    w.string(text);
    w.end_object();
    return w.take();
}

NavigationVerdict judge_navigation(std::string_view uri, bool new_browsing_context) {
    if (new_browsing_context) {
        // Only https links leave for the desktop's browser; nothing else opens anywhere.
        constexpr std::string_view https = "https://";
        return uri.size() > https.size() && uri.substr(0, https.size()) == https ? NavigationVerdict::OpenInBrowser
                                                                                 : NavigationVerdict::Ignore;
    }
    return is_app_uri(uri) ? NavigationVerdict::Allow : NavigationVerdict::Ignore;
}

}  // namespace pv::shell
