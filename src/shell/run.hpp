#pragma once
#include "core/app_state.hpp"
#include "common/runtime.hpp"
#include "core/desktop.hpp"
#include "shell/shell.hpp"

namespace pv::shell {

// Steps 1-7 of start-up: the shared parts, the invoke key, the plugins in their order, the
// dispatcher, the set-up step and the context built on its own 8 MiB thread. A context that
// cannot be built is fatal. The state, Desktop and runtime must outlive the shell.
ShellSetup program_setup(core::AppState& state, const core::Desktop& desktop, Runtime& runtime);

// The program's whole life: the setup above, the shell, the loop. Never returns: the process
// ends with the loop's exit code or through a fatal error.
[[noreturn]] void run(core::Desktop desktop);

}  // namespace pv::shell
