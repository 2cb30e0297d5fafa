// The plugin commands the pages use: event listeners, the updater's check and download, and
// moving the overlay with the pointer. Other registered plugins offer the pages nothing.
#include <glib.h>

#include "commands/dispatch.hpp"
#include "shell/main_thread.hpp"
#include "shell/shell_impl.hpp"

namespace pv::shell {

namespace {

std::string plugin_arg_error(const std::string& command, const std::string& what) {
    return "invalid args for command shell:" + command + ": " + what;
}

std::filesystem::path update_download_dir(const std::string& identifier) {
    return std::filesystem::path(g_get_user_cache_dir()) / identifier / "updates";
}

}  // namespace

Status Shell::Impl::init_plugins() {
    implemented_plugins = {"event.listen", "event.unlisten", "window.start_dragging"};
    for (const auto& plugin : setup.plugins) {
        if (plugin == "updater") {
            const auto& u = setup.context.updater;
            updater = std::make_unique<Updater>(u.endpoints, u.pubkey, setup.context.version,
                                                update_download_dir(setup.context.identifier), curl_http_get());
            implemented_plugins.insert("updater.check");
            implemented_plugins.insert("updater.download");
        }
        // "notifications", "dialogs" and "fs": no page uses them, so they expose no command.
    }
    return Status::success();
}

void Shell::Impl::run_plugin(ShellWindow& w, const std::string& command, const json::Value& args,
                             core::Responder respond) {
    if (command == "event.listen" || command == "event.unlisten") {
        const json::Value* event = args.is_object() ? args.find("event") : nullptr;
        const json::Value* id = args.is_object() ? args.find("id") : nullptr;
        if (!event || !event->is_string() || !id || id->kind != json::Kind::Number || !id->integer ||
            id->text.empty() || id->text[0] == '-' || id->text.size() > 19) {
            respond(Error{plugin_arg_error(command, "expected {event: string, id: unsigned integer}")});
            return;
        }
        std::uint64_t n = std::stoull(id->text);
        if (command == "event.listen") w.listeners[event->text].insert(n);
        else if (auto it = w.listeners.find(event->text); it != w.listeners.end()) it->second.erase(n);
        respond(core::reply_null());
        return;
    }
    if (command == "window.start_dragging") {
        if (!w.press || !w.window) {
            respond(Error{"no pointer button is pressed on the window"});
            return;
        }
        gtk_window_begin_move_drag(GTK_WINDOW(w.window), static_cast<gint>(w.press->button),
                                   static_cast<gint>(w.press->x_root), static_cast<gint>(w.press->y_root),
                                   w.press->time);
        respond(core::reply_null());
        return;
    }
    if ((command == "updater.check" || command == "updater.download") && updater && setup.runtime) {
        Updater* u = updater.get();
        std::string version = setup.context.version;
        // Network work runs on the blocking pool; the answer finds its way back to the page.
        setup.runtime->blocking.post([u, command, version, respond = std::move(respond)] {
            if (command == "updater.check") {
                auto found = u->check();
                if (!found) respond(Error{found.error()});
                else respond(update_to_json(*found, version));
            } else {
                auto kept = u->download();
                if (!kept) respond(Error{kept.error()});
                else respond(core::reply_null());
            }
        });
        return;
    }
    respond(Error{commands::not_found_text("shell:" + command)});
}

}  // namespace pv::shell
