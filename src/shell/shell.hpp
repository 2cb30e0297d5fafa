#pragma once
// The desktop shell on GTK 3 and WebKitGTK: one web context for both windows, the app's own
// scheme serving the embedded assets, the page bridge with its key, origin and permission
// checks, events to the pages, and the plugin commands the pages use.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "common/runtime.hpp"
#include "context/app_context.hpp"
#include "core/app_handle.hpp"
#include "core/command.hpp"
#include "shell/logic/updater.hpp"

namespace pv::shell {

// Handles one of the program's own commands; false when the name is unknown (the request is
// then still unanswered).
using CommandHandler = std::function<bool(core::Request&&)>;

struct ShellSetup {
    context::AppContext context;
    std::string invoke_key;
    std::vector<std::string> plugins;  // in registration order
    CommandHandler command_handler;
    std::function<Status()> setup_step;
    Runtime* runtime = nullptr;  // plugin work that blocks runs on its blocking pool
};

class Shell {
public:
    // Builds the application: GTK, the web context, the scheme, the plugins. Needs a display.
    static Result<std::unique_ptr<Shell>> build(ShellSetup setup);
    ~Shell();

    // Queues window creation and the set-up step for when the loop is ready, runs the loop,
    // and answers its exit code (0 when the main window is closed).
    int run();
    // Creates every window of the context in order (tests call this themselves).
    Status create_windows();
    std::shared_ptr<core::AppHandle> app_handle();

    // Runs a function body in a window's page with JSON-valued arguments and answers the
    // JSON of its (awaited) result. For tests and the benchmark; pages cannot reach it.
    void evaluate(const std::string& label, const std::string& body, const std::map<std::string, std::string>& string_args,
                  std::function<void(Result<std::string>)> done);

    // The window's X11 id, 0 when there is none (tests and the benchmark).
    unsigned long native_window_id(const std::string& label);

    struct Impl;

private:
    explicit Shell(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace pv::shell
