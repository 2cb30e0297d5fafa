// Argument decoding, error texts, synchronous and asynchronous rows, and the state commands.
#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <stdlib.h>

#include <filesystem>
#include <set>
#include <thread>

#include "commands/dispatch.hpp"
#include "core/command.hpp"
#include "core/state_commands.hpp"
#include "recording/session_commands.hpp"

namespace pv::test {
namespace {

using commands::command_table;
using commands::CommandContext;
using commands::dispatch_command;
using commands::dispatch_with_table;
using commands::not_found_text;
using core::ActiveSession;
using core::AppState;
using core::async_command;
using core::CallEnv;
using core::CommandKind;
using core::CommandRow;
using core::Desktop;
using core::json_value;
using core::LastPatternMatch;
using core::long_command;
using core::opt_bool;
using core::opt_text;
using core::Reply;
using core::reply_map;
using core::reply_text;
using core::Request;
using core::Responder;
using core::sync_command;
using core::text;
using core::u64;

// Packs every decoded argument into one JSON object so a test can compare exactly what the
// dispatcher passed in. An absent optional is written as null rather than left out, so every good
// answer carries all five keys. The expected texts list those keys alphabetically, not in the
// order they are set here.
Reply echo(CallEnv&, std::string dir, std::uint64_t index, std::optional<std::string> hint,
           std::optional<bool> flag, pv::json::Value value) {
    pv::json::Value o = pv::json::Value::object();
    o.set("dir", pv::json::Value::from_string(dir));
    o.set("index", pv::json::Value::from_u64(index));
    o.set("hint", hint ? pv::json::Value::from_string(*hint) : pv::json::Value::null());
    o.set("flag", flag ? pv::json::Value::from_bool(*flag) : pv::json::Value::null());
    o.set("value", value);
    return reply_map(o);
}

// Always throws. The test expects the dispatcher to turn the exception's message into an error
// reply, giving "err disk on fire".
Reply throws(CallEnv&) { throw std::runtime_error("disk on fire"); }

// The table is a function-local static, built once, so the default table pointer in call stays
// valid across tests. get_frame and pull_model share identical argument rows, so every decoding
// case runs once as a synchronous command and once as an asynchronous one. "later" has a name and
// kind but no body, and the tests expect dispatching it to return unhandled.
const std::vector<CommandRow>& test_table() {
    static const std::vector<CommandRow> t = {
        sync_command("get_frame", echo, text("sessionDir"), u64("frameIndex"), opt_text("taskHint"),
                     opt_bool("flag"), json_value("data")),
        async_command("pull_model", echo, text("sessionDir"), u64("frameIndex"), opt_text("taskHint"),
                      opt_bool("flag"), json_value("data")),
        sync_command("throws", throws),
        unbuilt_command("later", CommandKind::Sync),
    };
    return t;
}

// A one-shot mailbox that a respond callback fills from whichever thread answers. text() waits up
// to ten seconds and renders "ok <value>" or "err <error>". On timeout it returns "<no answer>",
// so a hung command fails the comparison instead of blocking the test run.
struct Answer {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Reply> reply;
    std::string text() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return reply.has_value(); });
        if (!reply) return "<no answer>";
        return reply->ok() ? "ok " + reply->value() : "err " + reply->error();
    }
};

// Each test gets a fresh state, desktop and runtime. ctx holds references to all three, so it must
// stay declared after them, because members are initialised in declaration order.
class Dispatch : public ::testing::Test {
protected:
    AppState state;
    pv::Runtime runtime;
    Desktop desktop;
    CommandContext ctx{state, desktop, runtime};

    // The Answer is shared with the respond callback, so it stays alive if a reply arrives after
    // call has returned. A null table routes through dispatch_command and the real command table,
    // which the state-command test relies on. A false return from dispatch means the name was not
    // found, and no reply is awaited.
    std::string call(const std::string& name, const std::string& args_json, bool bytes = false,
                     const std::vector<CommandRow>* table = &test_table()) {
        auto answer = std::make_shared<Answer>();
        Request r;
        r.name = name;
        r.args = pv::json::parse(args_json).value();
        r.bytes_payload = bytes;
        r.respond = [answer](Reply reply) {
            std::lock_guard<std::mutex> g(answer->m);
            answer->reply = std::move(reply);
            answer->cv.notify_all();
        };
        bool handled = table ? dispatch_with_table(*table, ctx, std::move(r)) : dispatch_command(ctx, std::move(r));
        if (!handled) return "unhandled";
        return answer->text();
    }
};

// A good call may carry an unknown key ("unused"), which is ignored. frameIndex accepts
// 18446744073709551615 (2^64-1) but rejects 18446744073709551616. "-0" decodes as 0, while "1e0"
// and "1.5" are refused as floating point. Errors name the first failing key in row order, so
// {"frameIndex":"bad"} reports sessionDir as missing, not frameIndex's type. A JSON array in place
// of an object also reports sessionDir missing.
TEST_F(Dispatch, ArgumentsInRowOrderForBothKinds) {
    const std::string good = R"({"sessionDir":"d","frameIndex":18446744073709551615,"data":null,"unused":[1]})";
    const std::string want = R"(ok {"dir":"d","flag":null,"hint":null,"index":18446744073709551615,"value":null})";
    // Each case pairs an argument text with its expected answer. The placeholder CMD in an error
    // text stands for whichever command name is being tested.
    struct Case {
        const char* args;
        const char* want;  // the answer, "" for the good answer
    } cases[] = {
        {R"({"sessionDir":"d","frameIndex":18446744073709551615,"data":null})", ""},
        {R"({"sessionDir":"d","frameIndex":0,"data":1,"taskHint":null,"flag":null})",
         R"(ok {"dir":"d","flag":null,"hint":null,"index":0,"value":1})"},
        {R"({"sessionDir":"d","frameIndex":-0,"data":"x","taskHint":"h","flag":true})",
         R"(ok {"dir":"d","flag":true,"hint":"h","index":0,"value":"x"})"},
        {R"({"frameIndex":"bad"})",
         "err invalid args `sessionDir` for command `CMD`: command CMD missing required key sessionDir"},
        {R"({"sessionDir":null,"frameIndex":1,"data":1})",
         "err invalid args `sessionDir` for command `CMD`: invalid type: null, expected a string"},
        {R"({"sessionDir":"d","data":1})",
         "err invalid args `frameIndex` for command `CMD`: command CMD missing required key frameIndex"},
        {R"({"sessionDir":"d","frameIndex":-1,"data":1})",
         "err invalid args `frameIndex` for command `CMD`: invalid value: integer `-1`, expected u64"},
        {R"({"sessionDir":"d","frameIndex":1.5,"data":1})",
         "err invalid args `frameIndex` for command `CMD`: invalid type: floating point `1.5`, expected u64"},
        {R"({"sessionDir":"d","frameIndex":"3","data":1})",
         "err invalid args `frameIndex` for command `CMD`: invalid type: string \"3\", expected u64"},
        {R"({"sessionDir":"d","frameIndex":1e0,"data":1})",
         "err invalid args `frameIndex` for command `CMD`: invalid type: floating point `1e0`, expected u64"},
        {R"({"sessionDir":"d","frameIndex":18446744073709551616,"data":1})",
         "err invalid args `frameIndex` for command `CMD`: invalid value: integer `18446744073709551616`, expected u64"},
        {R"({"sessionDir":"d","frameIndex":1,"taskHint":5,"data":1})",
         "err invalid args `taskHint` for command `CMD`: invalid type: integer `5`, expected a string"},
        {R"({"sessionDir":"d","frameIndex":1,"flag":"yes","data":1})",
         "err invalid args `flag` for command `CMD`: invalid type: string \"yes\", expected a boolean"},
        {R"({"sessionDir":"d","frameIndex":1})",
         "err invalid args `data` for command `CMD`: command CMD missing required key data"},
        {R"([1,2])", "err invalid args `sessionDir` for command `CMD`: command CMD missing required key sessionDir"},
    };
    for (const char* name : {"get_frame", "pull_model"}) {
        for (const auto& c : cases) {
            std::string expected = *c.want ? c.want : want;
            // find restarts from the beginning after each replacement. The loop still ends because
            // neither command name contains "CMD".
            for (auto pos = expected.find("CMD"); pos != std::string::npos; pos = expected.find("CMD"))
                expected.replace(pos, 3, name);
            if (!*c.want) expected = R"(ok {"dir":"d","flag":null,"hint":null,"index":18446744073709551615,"value":null})";
            EXPECT_EQ(call(name, c.args), expected) << name << " " << c.args;
        }
        // With a bytes payload, arguments that would otherwise decode are refused at the first
        // key, sessionDir. The error explains that the call carried bytes instead of a keyed
        // value.
        EXPECT_EQ(call(name, good, /*bytes=*/true),
                  std::string("err invalid args `sessionDir` for command `") + name + "`: command " + name +
                      " expected a value for key sessionDir but the IPC call used a bytes payload");
    }
}

// Lookup is exact and case-sensitive. "get_Frame", the longer "get_frames" and the empty name all
// go unhandled, as does the row built without a body.
TEST_F(Dispatch, NamesMatchExactlyAndUnbuiltRowsAreNotFound) {
    for (const char* name : {"get_Frame", "get_frames", "later", ""})
        EXPECT_EQ(call(name, "{}"), "unhandled") << name;
    EXPECT_EQ(not_found_text("get_Frame"), "Command get_Frame not found");
    EXPECT_EQ(call("throws", "{}"), "err disk on fire");
    // The real command table holds 42 rows, so adding or removing a command means changing this
    // count.
    EXPECT_EQ(command_table().size(), 42u);
}

// These calls use the real table, reached by passing nullptr. Before anything is stored,
// processing status is false and the last match is null.
TEST_F(Dispatch, StateCommandsAfterStartUp) {
    EXPECT_EQ(call("get_processing_status", "{}", false, nullptr), "ok false");
    EXPECT_EQ(call("get_last_pattern_match", "{}", false, nullptr), "ok null");
    *state.last_match->lock() = LastPatternMatch{"Weekly report", 0.45f};
    // 0.45f is widened to double before being written, which prints as 0.44999998807907104. A NaN
    // confidence cannot be JSON and comes back as null.
    EXPECT_EQ(call("get_last_pattern_match", "{}", false, nullptr),
              R"(ok {"confidence":0.44999998807907104,"task":"Weekly report"})");
    (*state.last_match->lock())->confidence = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(call("get_last_pattern_match", "{}", false, nullptr), R"(ok {"confidence":null,"task":"Weekly report"})");
    // Clearing twice succeeds both times with null, so the clear does not require a stored match.
    EXPECT_EQ(call("clear_last_pattern_match", "{}", false, nullptr), "ok null");
    EXPECT_EQ(call("clear_last_pattern_match", "{}", false, nullptr), "ok null");
    EXPECT_EQ(call("get_last_pattern_match", "{}", false, nullptr), "ok null");
    // A nonzero run count, here 2, makes the status true.
    state.processing->lock()->runs = 2;
    EXPECT_EQ(call("get_processing_status", "{}", false, nullptr), "ok true");
}

// The test locks the gate before dispatching, so slow's body blocks on a worker until hold.unlock.
// fast, dispatched after it, is therefore the first recorded answer. order is appended under
// order_mutex because the two respond callbacks may run on different threads.
TEST_F(Dispatch, AsynchronousAnswersMayComeAfterLaterSynchronousOnes) {
    std::mutex gate;
    std::unique_lock<std::mutex> hold(gate);
    auto slow = [&gate](CallEnv&) -> Reply {
        std::lock_guard<std::mutex> g(gate);
        return reply_text("slow");
    };
    std::vector<CommandRow> table = {async_command("slow", slow), sync_command("fast", [](CallEnv&) { return reply_text("fast"); })};
    std::vector<std::string> order;
    std::mutex order_mutex;
    std::condition_variable cv;
    auto request = [&](const char* name) {
        Request r;
        r.name = name;
        r.args = pv::json::Value::object();
        r.respond = [&, name](Reply) {
            std::lock_guard<std::mutex> g(order_mutex);
            order.push_back(name);
            cv.notify_all();
        };
        return r;
    };
    ASSERT_TRUE(dispatch_with_table(table, ctx, request("slow")));
    ASSERT_TRUE(dispatch_with_table(table, ctx, request("fast")));
    hold.unlock();
    std::unique_lock<std::mutex> lock(order_mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));
}

// A screen whose grabs wait until the test opens the gate.
class GatedCapture : public pv::platform::ScreenCapture {
public:
    // Reports one 64 by 36 screen.
    pv::Result<std::vector<pv::platform::ScreenInfo>> screens() override {
        return std::vector<pv::platform::ScreenInfo>{{"gated", 0, 0, 64, 36}};
    }
    // Counts and announces each waiting grab, then blocks until release() opens the gate or 20
    // seconds pass. After the gate opens it returns 64*36*4 = 9216 bytes, every one set to 128.
    pv::Result<pv::platform::RgbaImage> grab(const pv::platform::ScreenInfo& s) override {
        std::unique_lock<std::mutex> lock(m);
        ++waiting;
        cv.notify_all();
        if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return open; })) return pv::Error{"gate never opened"};
        return pv::platform::RgbaImage{s.width, s.height, std::vector<std::uint8_t>(s.width * s.height * 4, 128)};
    }
    void release() {
        std::lock_guard<std::mutex> g(m);
        open = true;
        cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    int waiting = 0;
    bool open = false;
};

// The test sends more capture_frame requests than hardware threads plus two, and at least four. A
// quick asynchronous command must still answer while all of those grabs are blocked. After
// release, each grab must answer a different number, including 1 and the total count, and
// frame_0001.jpg must exist in the session directory.
TEST_F(Dispatch, GrabsInFlightHoldNoWorker) {
    char tmpl[] = "/tmp/pv-grab-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::filesystem::path dir = tmpl;
    *state.active_session.lock() = ActiveSession{dir, std::nullopt, 0};
    auto capture = std::make_shared<GatedCapture>();
    const std::vector<CommandRow> table = {
        async_command("capture_frame", [capture](CallEnv& env) { return pv::recording::capture_frame_using(env, capture); }),
        async_command("quick", [](CallEnv&) { return reply_text("quick"); }),
    };
    // More grabs than there are workers: each used to hold its worker until its grab ended.
    const unsigned grabs = std::max(2u, std::thread::hardware_concurrency()) + 2;
    // The last slot belongs to quick. The vector is never resized after this line, so the
    // references captured by the respond callbacks stay valid.
    std::vector<Answer> answers(grabs + 1);
    auto send = [&](const char* name, Answer& a) {
        Request r;
        r.name = name;
        r.args = pv::json::Value::object();
        r.respond = [&a](Reply reply) {
            std::lock_guard<std::mutex> g(a.m);
            a.reply = std::move(reply);
            a.cv.notify_all();
        };
        ASSERT_TRUE(dispatch_with_table(table, ctx, std::move(r)));
    };
    for (unsigned i = 0; i < grabs; ++i) send("capture_frame", answers[i]);
    send("quick", answers[grabs]);
    EXPECT_EQ(answers[grabs].text(), R"(ok "quick")");
    capture->release();
    std::set<std::string> numbers;
    for (unsigned i = 0; i < grabs; ++i) numbers.insert(answers[i].text());
    EXPECT_EQ(numbers.size(), grabs);
    EXPECT_EQ(numbers.count("ok 1"), 1u);
    EXPECT_EQ(numbers.count("ok " + std::to_string(grabs)), 1u);
    EXPECT_TRUE(std::filesystem::exists(dir / "frame_0001.jpg"));
    // Waiting for the runtime to go idle before deleting the directory keeps any work that is
    // still pending from writing into a removed path.
    runtime.wait_idle();
    std::filesystem::remove_all(dir);
}

// The Responder from answer_later delivers only its first reply. The second call and the body's
// own return value, "dropped", never reach respond. When a body throws after taking the Responder,
// the exception's message still answers the request. wait_idle after each dispatch keeps the order
// of got fixed.
TEST_F(Dispatch, ALaterAnswerIsGivenOnceAndAThrowAfterTakingItIsAnswered) {
    const std::vector<CommandRow> table = {
        async_command("twice", [](CallEnv& env) {
            Responder r = env.answer_later();
            r(reply_text("first"));
            r(reply_text("second"));
            return reply_text("dropped");
        }),
        async_command("throws_after", [](CallEnv& env) -> Reply {
            env.answer_later();
            throw std::runtime_error("lost the disk");
        }),
    };
    std::mutex m;
    std::vector<std::string> got;
    for (const char* name : {"twice", "throws_after"}) {
        Request r;
        r.name = name;
        r.args = pv::json::Value::object();
        r.respond = [&](Reply reply) {
            std::lock_guard<std::mutex> g(m);
            got.push_back(reply.ok() ? reply.value() : reply.error());
        };
        ASSERT_TRUE(dispatch_with_table(table, ctx, std::move(r)));
        runtime.wait_idle();
    }
    EXPECT_EQ(got, (std::vector<std::string>{"\"first\"", "lost the disk"}));
}

// The test queues held = 2*max(2, hardware threads)+2 long bodies, all blocked on the gate. The
// asynchronous capture must still answer "frame" while they wait. After the gate opens, every pull
// must answer "long".
TEST_F(Dispatch, LongCommandsLeaveTheWorkersFree) {
    // More long bodies than the pool has workers, all held; a short asynchronous command still answers.
    std::mutex gate;
    std::condition_variable opened_cv;
    bool opened = false;
    auto wait_for_gate = [&](CallEnv&) -> Reply {
        std::unique_lock<std::mutex> lock(gate);
        opened_cv.wait_for(lock, std::chrono::seconds(20), [&] { return opened; });
        return reply_text("long");
    };
    std::vector<CommandRow> table = {long_command("pull", wait_for_gate),
                                     async_command("capture", [](CallEnv&) { return reply_text("frame"); })};
    const unsigned held = 2 * std::max(2u, std::thread::hardware_concurrency()) + 2;
    std::vector<std::shared_ptr<Answer>> pulls;
    for (unsigned i = 0; i < held; ++i) {
        auto answer = std::make_shared<Answer>();
        Request r;
        r.name = "pull";
        r.args = pv::json::Value::object();
        r.respond = [answer](Reply reply) {
            std::lock_guard<std::mutex> g(answer->m);
            answer->reply = std::move(reply);
            answer->cv.notify_all();
        };
        ASSERT_TRUE(dispatch_with_table(table, ctx, std::move(r)));
        pulls.push_back(answer);
    }
    EXPECT_EQ(call("capture", "{}", false, &table), "ok \"frame\"");
    {
        // opened is set under the gate mutex before the notify. A waiter checking the predicate
        // therefore cannot miss the change and sleep until its 20-second timeout.
        std::lock_guard<std::mutex> g(gate);
        opened = true;
    }
    opened_cv.notify_all();
    for (auto& a : pulls) EXPECT_EQ(a->text(), "ok \"long\"");
}

}  // namespace
}  // namespace pv::test
