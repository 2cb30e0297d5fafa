#pragma once
// Which plugin commands of the shell each window's pages may call. Kept as data, so the check
// is an exact lookup of (window label, page origin, command).
#include <string>
#include <string_view>
#include <vector>

namespace pv::context {

// The origin of every page of the application.
inline constexpr std::string_view kAppOrigin = "parvolin://localhost";

struct PermissionEntry {
    std::string window;   // the window label the entry applies to
    std::string command;  // e.g. "updater.check"
};

class Permissions {
public:
    Permissions() = default;
    explicit Permissions(std::vector<PermissionEntry> entries) : entries_(std::move(entries)) {}
    // True only for a page of the application's own origin in a window that has an entry for
    // the command.
    bool allows(std::string_view window, std::string_view origin, std::string_view command) const;
    std::size_t count_for(std::string_view window) const;
    const std::vector<PermissionEntry>& entries() const { return entries_; }

private:
    std::vector<PermissionEntry> entries_;
};

// The catalogue: every plugin command of the main window by plugin, and the recorder's one.
struct PluginGrant {
    const char* plugin;
    std::vector<const char*> commands;
};
const std::vector<PluginGrant>& main_window_grants();
Permissions default_permissions();

}  // namespace pv::context
