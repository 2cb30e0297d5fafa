#include "shell/run.hpp"

#include <memory>
#include <optional>

#include "commands/setup_step.hpp"
#include "common/fatal.hpp"
#include "common/runtime.hpp"
#include "context/app_context.hpp"
#include "core/app_state.hpp"
#include "core/command.hpp"
#include "common/threads.hpp"
#include "shell/logic/invoke_key.hpp"
#include "shell/shell.hpp"

namespace pv::shell {

void run() {
    // The state lives until the process ends; nothing here is ever released.
    auto* state = new core::AppState();
    auto recorder = state->recorder_state;
    auto last_match = state->last_match;
    auto labels = state->screen_labels;

    ShellSetup setup;
    setup.invoke_key = new_invoke_key();
    setup.plugins = {"updater", "notifications", "dialogs", "fs"};
    auto* runtime = new Runtime();
    setup.runtime = runtime;
    setup.command_handler = [state, runtime](core::Request&& request) {
        core::CommandContext ctx{*state, *runtime};
        return core::dispatch_command(ctx, std::move(request));
    };
    setup.setup_step = [recorder, last_match, labels]() {
        return commands::start_recorder_threads(recorder, last_match, labels);
    };

    std::optional<Result<context::AppContext>> built;
    auto assets = context::AssetTable::embedded();
    if (!run_on_thread_and_wait(std::size_t{8} << 20, [&] { built.emplace(context::build_app_context(assets)); }))
        fatal("unable to create thread with 8MiB stack");
    if (!built) fatal("the generated application context failed during creation", 101);
    if (!*built) fatal("the generated application context failed during creation: " + built->error(), 101);
    setup.context = std::move(*built).value();

    auto shell = Shell::build(std::move(setup));
    if (!shell) fatal("error while running the application: " + shell.error());
    int code = (*shell)->run();
    exit_now(code);
}

}  // namespace pv::shell
