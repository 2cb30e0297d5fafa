#pragma once
// The program's command table and its dispatcher: a request's name picks its row, the row
// decodes the arguments and runs the body on the caller's thread (synchronous rows) or on the
// runtime's workers (asynchronous rows).
#include <string>
#include <string_view>
#include <vector>

#include "common/runtime.hpp"
#include "core/app_state.hpp"
#include "core/command.hpp"
#include "core/desktop.hpp"

namespace pv::commands {

// What every body of one program (or one test's program) is run with.
struct CommandContext {
    core::AppState& state;
    const core::Desktop& desktop;
    Runtime& runtime;
};

// The table of the program's commands, in its fixed order.
const std::vector<core::CommandRow>& command_table();

// "Command <name> not found", the shell's answer for a name nobody handles.
std::string not_found_text(std::string_view name);

// Answers true when the name is a built command: the request has then been answered
// (synchronous) or handed to a task that answers it (asynchronous). Answers false and leaves
// the request unanswered otherwise.
bool dispatch_command(CommandContext& ctx, core::Request&& req);
// The same over another table (tests).
bool dispatch_with_table(const std::vector<core::CommandRow>& table, CommandContext& ctx, core::Request&& req);

}  // namespace pv::commands
