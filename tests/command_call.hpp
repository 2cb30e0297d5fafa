/*
 * Builds a Request with a headless app handle, whose respond callback fulfils a promise. It then
 * waits on the promise's future for up to the bound, 20 seconds by default.
 */
#pragma once
// Dispatches a command as the pages do and waits, with a bound, for its answer.
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "commands/dispatch.hpp"
#include "common/json.hpp"
#include "core/app_handle.hpp"
#include "core/command.hpp"

namespace pv::test {

inline core::Reply call_command(commands::CommandContext ctx, const std::string& name,
                                json::Value args = json::Value::object(),
                                std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    // Shared ownership lets the callback's copy keep the promise alive, even after a timeout has
    // returned and the reply arrives later.
    auto answer = std::make_shared<std::promise<core::Reply>>();
    auto done = answer->get_future();
    core::Request req;
    req.name = name;
    req.args = std::move(args);
    req.app = std::make_shared<core::HeadlessAppHandle>();
    req.respond = [answer](core::Reply r) { answer->set_value(std::move(r)); };
    // A command that is not dispatched returns at once, without waiting out the bound.
    if (!commands::dispatch_command(ctx, std::move(req))) return Error{"not dispatched"};
    if (done.wait_for(bound) != std::future_status::ready) return Error{"no answer in time"};
    return done.get();
}

}  // namespace pv::test
