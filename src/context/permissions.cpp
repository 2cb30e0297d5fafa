/*
 * Checks page permissions as linear scans over flat (window label, command) entries and builds the
 * default set. default_permissions flattens the plugin catalogue into one entry per command for
 * the "main" window, then adds the single "recorder" entry. allows rejects every origin other than
 * kAppOrigin before it looks at window or command. So a foreign page is denied even where an entry
 * exists.
 */
#include "context/permissions.hpp"

namespace pv::context {

bool Permissions::allows(std::string_view window, std::string_view origin, std::string_view command) const {
    if (origin != kAppOrigin) return false;
    // Both matches are exact and case-sensitive. Duplicate entries change nothing here.
    for (const auto& e : entries_)
        if (e.window == window && e.command == command) return true;
    return false;
}

std::size_t Permissions::count_for(std::string_view window) const {
    std::size_t n = 0;
    // Each matching entry counts, duplicates included. With default_permissions, "main" gives 133
    // and "recorder" gives 1.
    for (const auto& e : entries_) n += e.window == window;
    return n;
}

// The static list is built on first call, with initialisation the language makes thread-safe. The
// returned reference stays valid for the rest of the program.
const std::vector<PluginGrant>& main_window_grants() {
    // The pages use only updater.check, updater.download, event.listen and event.unlisten; the
    // rest is granted as data but has no implementation behind it, so it answers "not found".
    static const std::vector<PluginGrant> grants = {
        {"app",
         {"app.name", "app.version", "app.identifier", "app.bundle_type", "app.shell_version",
          "app.supports_multiple_windows", "app.register_listener", "app.remove_listener"}},
        {"dialog", {"dialog.message", "dialog.open", "dialog.save"}},
        {"event", {"event.emit", "event.emit_to", "event.listen", "event.unlisten"}},
        {"fs",
         {"fs.copy_file", "fs.create", "fs.exists", "fs.truncate", "fs.mkdir", "fs.read_dir",
          "fs.read_file", "fs.read_text_file", "fs.read_text_file_lines", "fs.read_text_file_lines_next",
          "fs.remove", "fs.rename", "fs.write", "fs.write_file", "fs.write_text_file", "fs.open",
          "fs.scope.app_folder", "fs.scope.app_folder_recursive"}},
        {"image", {"image.new", "image.from_bytes", "image.from_path", "image.rgba", "image.size"}},
        {"menu",
         {"menu.new", "menu.append", "menu.prepend", "menu.insert", "menu.remove", "menu.remove_at",
          "menu.items", "menu.get", "menu.popup", "menu.create_default", "menu.set_as_app_menu",
          "menu.set_as_window_menu", "menu.text", "menu.set_text", "menu.is_enabled",
          "menu.set_enabled", "menu.set_accelerator", "menu.is_checked", "menu.set_checked",
          "menu.set_icon", "menu.set_as_help_menu", "menu.set_as_windows_menu"}},
        {"notification",
         {"notification.is_permission_granted", "notification.request_permission",
          "notification.notify", "notification.register_action_types",
          "notification.register_listener", "notification.cancel", "notification.get_pending",
          "notification.remove_active", "notification.get_active", "notification.check_permissions",
          "notification.show", "notification.batch", "notification.list_channels",
          "notification.delete_channel", "notification.create_channel",
          "notification.permission_state"}},
        {"path",
         {"path.basename", "path.dirname", "path.extname", "path.is_absolute", "path.join",
          "path.normalize", "path.resolve", "path.resolve_directory"}},
        {"resources", {"resources.close"}},
        {"tray",
         {"tray.new", "tray.get_by_id", "tray.remove_by_id", "tray.set_icon", "tray.set_menu",
          "tray.set_tooltip", "tray.set_title", "tray.set_visible", "tray.set_temp_dir_path",
          "tray.set_icon_as_template", "tray.set_show_menu_on_left_click", "tray.get"}},
        {"updater", {"updater.check", "updater.download", "updater.download_and_install", "updater.install"}},
        {"webview", {"webview.list", "webview.toggle_devtools", "webview.position", "webview.size"}},
        {"window",
         {"window.title", "window.inner_size", "window.outer_size", "window.inner_position",
          "window.outer_position", "window.current_monitor", "window.primary_monitor",
          "window.monitor_from_point", "window.available_monitors", "window.scale_factor",
          "window.theme", "window.is_fullscreen", "window.is_minimized", "window.is_maximized",
          "window.is_focused", "window.is_decorated", "window.is_resizable", "window.is_maximizable",
          "window.is_minimizable", "window.is_closable", "window.is_visible", "window.is_enabled",
          "window.is_always_on_top", "window.cursor_position", "window.all_windows",
          "window.size_constraints", "window.is_skip_taskbar", "window.toggle_maximize"}},
    };
    return grants;
}

Permissions default_permissions() {
    std::vector<PermissionEntry> entries;
    // Only the command names are copied; the plugin name serves as grouping in the catalogue.
    // Entries follow catalogue order, plugin by plugin.
    for (const auto& g : main_window_grants())
        for (const char* c : g.commands) entries.push_back({"main", c});
    // The recorder window's pages may call only window.start_dragging, and this command is absent
    // from the main window's list. So neither window can call the other's commands.
    entries.push_back({"recorder", "window.start_dragging"});
    return Permissions(std::move(entries));
}

}  // namespace pv::context
