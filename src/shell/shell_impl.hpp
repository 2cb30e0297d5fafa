#pragma once
// The shell's inner parts, shared by its files. Everything here lives on the GTK main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace pv::shell {

struct ShellWindow {
    struct Press {
        guint button;
        double x_root;
        double y_root;
        guint32 time;
    };
    std::string label;
    GtkWidget* window = nullptr;  // null once destroyed
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* ucm = nullptr;
    std::optional<Press> press;  // the press under way, for moving the window
    std::string deferred_uri;  // a hidden window's page, not yet loaded (see load_deferred_pages)
    std::map<std::string, std::set<std::uint64_t>> listeners;  // event -> listener ids
    Shell::Impl* shell = nullptr;
};

// A page's request waiting for its answer; answered once, on the main thread.
struct PendingReply {
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* ctx);
    ~PendingReply();
    static void answer(const std::shared_ptr<PendingReply>& self, std::string text);
    WebKitScriptMessageReply* reply;
    JSCContext* ctx;
    bool answered = false;
};

class GtkAppHandle;

struct Shell::Impl {
    ShellSetup setup;
    WebKitWebContext* web_context = nullptr;
    std::vector<std::unique_ptr<ShellWindow>> windows;
    std::shared_ptr<GtkAppHandle> app;
    std::unique_ptr<Updater> updater;
    std::set<std::string, std::less<>> implemented_plugins;
    int exit_code = 0;
    bool deferred_pages_loaded = false;
    bool deferred_pages_scheduled = false;  // an idle source is queued to load them

    Status init_plugins();
    void run_plugin(ShellWindow& w, const std::string& command, const json::Value& args, core::Responder respond);
    Status create_window(const context::WindowDef& def);
    ShellWindow* find(std::string_view label);
    // Hidden windows' pages load once a page has sent its first command, or at the latest
    // two seconds after the windows were made: loaded at once, they share the web process
    // with the first page and delay its first answer.
    void load_deferred_pages();
    void emit(const std::string& event, const std::string& payload_json);
};

class GtkAppHandle final : public core::AppHandle {
public:
    explicit GtkAppHandle(Shell::Impl* impl) : impl_(impl) {}
    std::shared_ptr<core::WindowHandle> window(std::string_view label) override;
    void emit_all(std::string_view event, const std::string& payload_json) override;

private:
    Shell::Impl* impl_;
};

[[noreturn]] void fatal_setup(const std::string& error);

}  // namespace pv::shell
