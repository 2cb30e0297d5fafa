#pragma once
// Requests from the pages, their answers, and the pieces a row of the command table is made
// of. A body is a plain function of its decoded arguments; decoding and the argument error
// texts belong to the dispatcher.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/json_record.hpp"
#include "common/result.hpp"
#include "common/runtime.hpp"
#include "core/app_handle.hpp"
#include "core/app_state.hpp"
#include "core/desktop.hpp"

namespace pv::core {

// The JSON text of a command's answer, or its error text.
using Reply = Result<std::string>;
// Called exactly once, from any thread.
using Responder = std::function<void(Reply)>;

struct Request {
    std::string name;
    json::Value args;            // normally an object whose keys are the argument keys
    bool bytes_payload = false;  // the page sent raw bytes instead of a JSON object
    std::shared_ptr<AppHandle> app;
    Responder respond;
};

// What a body may use besides its page arguments.
struct CallEnv {
    AppState& state;
    const Desktop& desktop;
    Runtime& runtime;
    std::shared_ptr<AppHandle> app;
    // Set for asynchronous rows: takes the answer over from the dispatcher, so a body can hand
    // blocking work to the blocking pool and return at once instead of holding a worker while
    // it waits. The body's own return value is then dropped (unless it throws), and the
    // responder answers once; later calls do nothing.
    std::function<Responder()> answer_later = {};
};

// ---- answers --------------------------------------------------------------------------------

inline Reply reply_null() { return std::string("null"); }
inline Reply reply_bool(bool b) { return std::string(b ? "true" : "false"); }
inline Reply reply_u64(std::uint64_t n) { return std::to_string(n); }
inline Reply reply_text(std::string_view s) {
    json::Writer w;
    w.string(s);
    return w.take();
}
// A reply built as a map: keys sorted, f32 values widened by the builder.
inline Reply reply_map(const json::Value& v) { return json::to_map_reply(v); }
// A stored record sent as it is: declared key order, no white space.
template <class T>
Reply reply_record(const T& record) {
    return json::encode_compact(record);
}

// ---- argument kinds -------------------------------------------------------------------------

struct TextArg {  // a JSON string; absent or null is an error
    using type = std::string;
    const char* key;
};
struct OptTextArg {  // a JSON string; absent or null gives none
    using type = std::optional<std::string>;
    const char* key;
};
struct OptBoolArg {  // true or false; absent or null gives none
    using type = std::optional<bool>;
    const char* key;
};
struct U64Arg {  // an integer from 0 to 2^64-1; absent or null is an error
    using type = std::uint64_t;
    const char* key;
};
struct JsonArg {  // any JSON value; absent is an error, null is passed on
    using type = json::Value;
    const char* key;
};

inline TextArg text(const char* key) { return {key}; }
inline OptTextArg opt_text(const char* key) { return {key}; }
inline OptBoolArg opt_bool(const char* key) { return {key}; }
inline U64Arg u64(const char* key) { return {key}; }
inline JsonArg json_value(const char* key) { return {key}; }

// "invalid args `KEY` for command `CMD`: REASON"
std::string arg_error_text(std::string_view command, std::string_view key, std::string_view reason);

// Decodes one argument of a request; the error is the whole argument error text.
Result<std::string> decode_arg(const Request& r, const TextArg& a);
Result<std::optional<std::string>> decode_arg(const Request& r, const OptTextArg& a);
Result<std::optional<bool>> decode_arg(const Request& r, const OptBoolArg& a);
Result<std::uint64_t> decode_arg(const Request& r, const U64Arg& a);
Result<json::Value> decode_arg(const Request& r, const JsonArg& a);

// ---- rows -----------------------------------------------------------------------------------

enum class CommandKind { Sync, Async };

// Decodes the arguments in row order, answers the first argument error, else runs the body.
using Invoker = std::function<Reply(CallEnv&, const Request&)>;

struct CommandRow {
    const char* name;
    CommandKind kind;
    Invoker invoke;  // empty while the command's body is not built: answered as not found
    // A body that runs for minutes gets a thread of its own instead of a worker of the pool.
    bool own_thread = false;
};

namespace detail {
template <class Body, class... Args>
Invoker make_invoker(Body body, Args... args) {
    return [body, args...](CallEnv& env, const Request& req) -> Reply {
        std::optional<std::string> err;
        [[maybe_unused]] auto decode_one = [&](const auto& spec) {
            using T = typename std::decay_t<decltype(spec)>::type;
            if (err) return T{};
            auto r = decode_arg(req, spec);
            if (!r) {
                err = r.error();
                return T{};
            }
            return std::move(r).value();
        };
        // Braced initialisation fixes left-to-right order of the decodes.
        std::tuple<typename Args::type...> decoded{decode_one(args)...};
        if (err) return Error{*err};
        return std::apply([&](auto&&... a) { return body(env, std::move(a)...); }, std::move(decoded));
    };
}
}  // namespace detail

template <class Body, class... Args>
CommandRow sync_command(const char* name, Body body, Args... args) {
    return {name, CommandKind::Sync, detail::make_invoker(body, args...)};
}
template <class Body, class... Args>
CommandRow async_command(const char* name, Body body, Args... args) {
    return {name, CommandKind::Async, detail::make_invoker(body, args...)};
}
// An asynchronous command whose body may run for minutes (downloads, installations).
template <class Body, class... Args>
CommandRow long_command(const char* name, Body body, Args... args) {
    return {name, CommandKind::Async, detail::make_invoker(body, args...), true};
}
// A row whose body is not built yet.
inline CommandRow unbuilt_command(const char* name, CommandKind kind) { return {name, kind, {}}; }

}  // namespace pv::core
