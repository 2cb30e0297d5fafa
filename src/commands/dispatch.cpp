#include <atomic>
#include <exception>
#include <memory>
#include <string>

#include "common/threads.hpp"
#include "commands/dispatch.hpp"

namespace pv::commands {

using namespace core;

std::string not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

namespace {

const CommandRow* find_row(const std::vector<CommandRow>& table, std::string_view name) {
    for (const CommandRow& row : table)
        if (name == row.name) return &row;
    return nullptr;
}

// Runs the row; an exception never leaves a command: its text becomes the answer (and `threw`,
// when given, is set).
Reply run_row(const CommandRow& row, CallEnv& env, const Request& req, bool* threw = nullptr) {
    try {
        return row.invoke(env, req);
    } catch (const std::exception& e) {
        if (threw) *threw = true;
        return Error{e.what()};
    }
}

}  // namespace

bool dispatch_command(CommandContext& ctx, Request&& req) {
    return dispatch_with_table(command_table(), ctx, std::move(req));
}

bool dispatch_with_table(const std::vector<CommandRow>& table, CommandContext& ctx, Request&& req) {
    const CommandRow* row = find_row(table, req.name);
    if (!row || !row->invoke) return false;
    if (row->kind == CommandKind::Sync) {
        CallEnv env{ctx.state, ctx.desktop, ctx.runtime, req.app};
        Reply reply = run_row(*row, env, req);
        req.respond(std::move(reply));
        return true;
    }
    auto moved = std::make_shared<Request>(std::move(req));
    AppState* state = &ctx.state;
    const Desktop* desktop = &ctx.desktop;
    Runtime* runtime = &ctx.runtime;
    auto task = [row, moved, state, desktop, runtime] {
        auto answered = std::make_shared<std::atomic<bool>>(false);
        Responder answer = [respond = std::move(moved->respond), answered](Reply r) {
            if (!answered->exchange(true)) respond(std::move(r));
        };
        bool deferred = false;
        CallEnv env{*state, *desktop, *runtime, moved->app, [&deferred, answer] {
                        deferred = true;
                        return answer;
                    }};
        bool threw = false;
        Reply reply = run_row(*row, env, *moved, &threw);
        // A body that took its answer for later still answers here when it threw.
        if (!deferred || threw) answer(std::move(reply));
    };
    // Long bodies never hold a worker, so capture_frame and the checks still get one.
    if (row->own_thread && spawn_detached("pv-long-cmd", 8 << 20, task)) return true;
    ctx.runtime.workers.post(std::move(task));
    return true;
}

}  // namespace pv::commands
