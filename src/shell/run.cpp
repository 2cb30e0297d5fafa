#include "shell/run.hpp"

#include <memory>
#include <optional>

#include "commands/dispatch.hpp"
#include "commands/setup_step.hpp"
#include "common/fatal.hpp"
#include "common/threads.hpp"
#include "context/app_context.hpp"
#include "core/command.hpp"
#include "core/stale_temp_files.hpp"
#include "shell/logic/invoke_key.hpp"

namespace pv::shell {

ShellSetup program_setup(core::AppState& state, const core::Desktop& desktop, Runtime& runtime) {
    // The parts the recorder threads share, with the set-up step's own references.
    auto recorder = state.recorder_state;
    auto last_match = state.last_match;

    ShellSetup setup;
    setup.invoke_key = new_invoke_key();
    setup.plugins = {"updater", "notifications", "dialogs", "fs"};
    setup.runtime = &runtime;
    setup.command_handler = [&state, &desktop, &runtime](core::Request&& request) {
        commands::CommandContext ctx{state, desktop, runtime};
        return commands::dispatch_command(ctx, std::move(request));
    };
    setup.setup_step = [recorder, last_match, &desktop]() {
        return commands::start_recorder_threads(desktop.data, recorder, last_match, desktop.platform);
    };

    std::optional<Result<context::AppContext>> built;
    auto assets = context::AssetTable::embedded();
    if (!run_on_thread_and_wait(std::size_t{8} << 20, [&] { built.emplace(context::build_app_context(assets)); }))
        fatal("unable to create thread with 8MiB stack");
    if (!built) fatal("the generated application context failed during creation", 101);
    if (!*built) fatal("the generated application context failed during creation: " + built->error(), 101);
    setup.context = std::move(*built).value();
    return setup;
}

void run(core::Desktop desktop) {
    // Only files of processes that are gone are removed, so the sweep may run beside the start
    // instead of before the first window.
    if (!spawn_detached("pv-temp-sweep", std::size_t{1} << 20,
                        [data = desktop.data] { core::remove_stale_store_temp_files(data); }))
        core::remove_stale_store_temp_files(desktop.data);
    // Nothing here is ever released: the state lives until the process ends.
    auto* state = new core::AppState();
    auto* program = new core::Desktop(std::move(desktop));
    auto* runtime = new Runtime();
    auto shell = Shell::build(program_setup(*state, *program, *runtime));
    if (!shell) fatal("error while running the application: " + shell.error());
    int code = (*shell)->run();
    commands::finish_before_exit(*state);
    exit_now(code);
}

}  // namespace pv::shell
