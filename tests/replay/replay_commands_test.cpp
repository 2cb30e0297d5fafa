/*
 * Tests the replay commands: starting a replay from a stored pattern file, reading its status as
 * JSON, stopping it, and the refusals for missing, special, oversized or invalid pattern files and
 * for variables that are not an object of texts. The fixture writes patterns under a temporary
 * data directory and starts each replay with the fake rig's ports, except that the clock is a
 * GateClock shared by the fixture, which holds the replay thread in its sleeps until the test
 * opens the gate. A test therefore controls when the thread may finish, and TearDown opens the
 * gate and waits for the thread so none outlives its test.
 */
#include "replay/replay_commands.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "common/files.hpp"
#include "core/data_dir.hpp"
#include "fakes.hpp"
#include "recording/temp_dir.hpp"
#include "learning/pattern_store.hpp"

namespace pv::test {
namespace {

using replay::DiagnosticSink;
using replay::get_replay_status;
using replay::kReplayAlreadyRunning;
using replay::replay_state;
using replay::replay_thread_alive;
using replay::ReplayPorts;
using replay::start_replay;
using replay::start_replay_on;
using replay::stop_replay;

namespace fs = std::filesystem;

// Virtual time that stands still while the gate is shut, so the replay thread stays alive as
// long as a test needs it.
class GateClock final : public platform::Clock {
public:
    // The time is atomic because the test thread may read it while the replay thread moves it
    // under the mutex.
    std::uint64_t now_ms() override { return now_.load(); }
    void sleep_ms(std::uint64_t ms) override {
        std::unique_lock<std::mutex> lock(m_);
        // Counting and announcing the sleeper before waiting is what lets reached_sleep see the
        // thread arrive.
        ++sleepers_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return open_; });
        now_ += ms;
    }
    // While the gate is shut the stop is asked every kStopCheckMs, so a stop ends this sleep even
    // though time stands still; a sleep cut short returns false and leaves the clock unmoved.
    bool sleep_ms_unless(std::uint64_t ms, const std::function<bool()>& stopped) override {
        std::unique_lock<std::mutex> lock(m_);
        ++sleepers_;
        cv_.notify_all();
        while (!open_) {
            if (stopped()) return false;
            // The stop is a predicate rather than a signal on cv_, so the wait must time out and
            // ask again.
            cv_.wait_for(lock, std::chrono::milliseconds(kStopCheckMs));
        }
        now_ += ms;
        return !stopped();
    }
    // There is no way to shut the gate again: once open, every later sleep passes at once.
    void open() {
        std::lock_guard<std::mutex> g(m_);
        open_ = true;
        cv_.notify_all();
    }

    // Bounded wait until the replay thread has reached its first sleep.
    bool reached_sleep() {
        std::unique_lock<std::mutex> lock(m_);
        // Returns false if no sleep has begun within five seconds.
        return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return sleepers_ > 0; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    int sleepers_ = 0;
    std::atomic<std::uint64_t> now_{0};
};

// A bounded wait for the replay thread of `state` to end.
bool thread_ends(const core::AppState& state) {
    // 1000 polls of 5 ms bound the wait at about five seconds.
    for (int i = 0; i < 1000; ++i) {
        if (!replay_thread_alive(state)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class ReplayCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own data directory under its own temporary home, so patterns never
        // leak between tests.
        desktop_.data = core::DataDir::under(home_);
        ASSERT_TRUE(thread_ends(state_));
    }
    void TearDown() override {
        // Opening first matters: a thread held in a plain sleep_ms would otherwise never end and
        // the wait would fail.
        gate_->open();
        EXPECT_TRUE(thread_ends(state_));
    }

    // The text is stored as given, so a test can place files that are not valid patterns.
    void put_pattern(const std::string& id, const std::string& text) {
        ASSERT_TRUE(write_file_atomic(learning::patterns_dir(desktop_.data) / (id + ".json"), text).ok());
    }
    // Only the steps vary; the other fields are fixed values that make a complete, valid pattern.
    void put_pattern(const std::string& id, std::vector<learning::BehaviorStep> steps) {
        learning::BehaviorPattern p;
        p.id = id;
        p.auto_name = "Notes";
        p.recorded_at = "05 Mar 2025, 09:07";
        p.time_of_day = "Morning";
        p.steps = std::move(steps);
        p.confidence = 0.8f;
        p.dominant_app = "Notepad";
        p.task_type = "Writing";
        put_pattern(id, learning::write_behavior_pattern(p));
    }
    // The window title matches the foreground title that gated_ports gives every rig.
    static learning::BehaviorStep read_step() {
        learning::BehaviorStep s;
        s.window_title = "Untitled - Notepad";
        s.action_type = "read";
        s.duration_ms = 100;
        return s;
    }

    // Every start builds a fresh Rig, so replays started on different states share only the gate.
    std::function<ReplayPorts()> gated_ports() {
        return [gate = gate_] {
            auto rig = std::make_shared<Rig>();
            rig->foreground->current = "Untitled - Notepad";
            ReplayPorts ports = rig->ports;
            ports.clock = gate;
            // Without the callback, status writes reach only the state's own status, which
            // status_json reads.
            ports.status_written = nullptr;
            // The rig's fakes live as long as the ports hold them.
            ports.diagnostics = std::shared_ptr<DiagnosticSink>(rig, rig->diag.get());
            return ports;
        };
    }
    core::Reply start(const std::string& id, std::map<std::string, std::string> vars = {}) {
        return start_on(state_, id, std::move(vars));
    }
    // Takes any state so one test can run a second replay beside the fixture's own.
    core::Reply start_on(core::AppState& state, const std::string& id, std::map<std::string, std::string> vars = {}) {
        return start_replay_on(state, desktop_.data, id, std::move(vars), gated_ports());
    }
    std::string status_json() {
        core::CallEnv env{state_, desktop_, runtime_, nullptr};
        return get_replay_status(env).value();
    }
    core::Reply stop() {
        core::CallEnv env{state_, desktop_, runtime_, nullptr};
        return stop_replay(env);
    }

    pv::test::TempDir temp_;
    const fs::path home_ = temp_.path();
    core::AppState state_;
    core::Desktop desktop_;
    Runtime runtime_;
    std::shared_ptr<GateClock> gate_ = std::make_shared<GateClock>();
};

TEST_F(ReplayCommands, StatusBeforeAnyReplayHasTheKeysInDeclaredOrder) {
    // The comparison is exact, so it checks key order and the null error as well as the values.
    EXPECT_EQ(status_json(), R"({"running":false,"current_step":0,"total_steps":0,"current_action":"","error":null,"thread_alive":false})");
}

TEST_F(ReplayCommands, AMissingOrInvalidPatternLeavesTheStatusAlone) {
    // A status set beforehand shows that a refused start leaves it byte for byte as it was.
    const replay::ReplayStatus before{false, 2, 3, "Waiting for X \u2014 please open it manually", "Could not open X. Replay stopped."};
    *replay_state(state_)->status->lock() = before;
    const std::string before_json = status_json();

    put_pattern("array", "[]");
    put_pattern("short", R"({"id":"short","steps":[]})");
    // A directory bearing the pattern's file name is refused as not found, with no fixed reason
    // after the prefix.
    fs::create_directories(learning::patterns_dir(desktop_.data) / "folder.json");
    struct Case {
        std::string id, prefix;
    };
    // An id with a parent step gets the same answer as a plain missing name.
    for (const Case& c : {Case{"nope", "Pattern not found: No such file or directory"},
                          Case{"../nope", "Pattern not found: No such file or directory"},
                          Case{"folder", "Pattern not found: "}, Case{"array", "Invalid pattern: "},
                          Case{"short", "Invalid pattern: "}}) {
        auto r = start(c.id);
        ASSERT_FALSE(r) << c.id;
        // A position of zero means the error begins with the expected prefix.
        EXPECT_EQ(r.error().rfind(c.prefix, 0), 0u) << r.error();
        EXPECT_EQ(status_json(), before_json);
        EXPECT_FALSE(replay_thread_alive(state_));
    }
}

// A link, a FIFO (which would block the command loop) and a link to /dev/zero are not found,
// and no byte of a link's target shows; a large file that is no pattern is refused at its
// first fault rather than decoded whole; an invalid pattern names its reason and position.
TEST_F(ReplayCommands, LinksSpecialFilesAndGarbageAreRefusedWithAReason) {
    const fs::path dir = learning::patterns_dir(desktop_.data);
    ASSERT_TRUE(write_file_atomic(home_ / "outside.json", "Secret text").ok());
    // The expected error is exact, so none of the outside file's text may appear in it.
    fs::create_symlink(home_ / "outside.json", dir / "link.json");
    fs::create_symlink("/dev/zero", dir / "zero.json");
    // Opening a FIFO for reading with no writer would block, which is why it must be refused
    // before any read.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    std::string garbage = "[1";
    while (garbage.size() < 10'000'000) garbage += ",1";
    put_pattern("garbage", garbage + "]");
    // Counting characters, the minus sign of -1 is column 30, where the error points.
    put_pattern("typed", R"({"id":"typed","steps":[{"ts":-1}]})");
    const std::string empty = json::encode_compact(learning::BehaviorPattern{});
    // The encoded pattern fills columns 1 to its size, the space follows, and the x sits at size +
    // 2.
    put_pattern("trailing", empty + " x");
    struct Case {
        std::string id, error;
    };
    for (const Case& c : {Case{"link", "Pattern not found: No such file or directory"},
                          Case{"zero", "Pattern not found: No such file or directory"},
                          Case{"fifo", "Pattern not found: No such file or directory"},
                          Case{"garbage", "Invalid pattern: invalid value for field `id` at line 1 column 2"},
                          Case{"typed", "Invalid pattern: invalid value for field `ts` at line 1 column 30"},
                          Case{"trailing", "Invalid pattern: trailing characters at line 1 column " +
                                               std::to_string(empty.size() + 2)}}) {
        auto r = start(c.id);
        ASSERT_FALSE(r) << c.id;
        EXPECT_EQ(r.error(), c.error);
        EXPECT_FALSE(replay_thread_alive(state_));
    }
    // A file over the bound is not read at all (a sparse file costs nothing to make).
    {
        fs::path big = dir / "big.json";
        ASSERT_TRUE(write_file_atomic(big, "{").ok());
        // One byte over the bound; the refusal comes from the size alone, before any byte is read.
        fs::resize_file(big, learning::kMaxPatternFileBytes + 1);
        auto r = start("big");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Pattern not found: File too large");
    }
}

TEST_F(ReplayCommands, VariablesMustBeAnObjectOfTexts) {
    core::CallEnv env{state_, desktop_, runtime_, nullptr};
    // An array where an object is needed is refused by the argument check, before any pattern is
    // looked up.
    auto not_object = start_replay(env, "p", json::Value::array());
    ASSERT_FALSE(not_object);
    EXPECT_EQ(not_object.error(), "invalid args `variables` for command `start_replay`: invalid type: sequence, expected a map");
    json::Value vars = json::Value::object();
    // An object whose value is a number rather than a text is refused too, naming the value.
    vars.set("name", json::Value::from_u64(3));
    auto not_text = start_replay(env, "p", vars);
    ASSERT_FALSE(not_text);
    EXPECT_EQ(not_text.error(),
              "invalid args `variables` for command `start_replay`: invalid type: integer `3`, expected a string");
}

TEST_F(ReplayCommands, AStartSetsTheCountdownAndClearsTheLastError) {
    put_pattern("p", {read_step(), read_step()});
    replay_state(state_)->status->lock()->error = "Could not open X. Replay stopped.";
    // The start returns at once; the thread waits at the shut gate, so the status still shows the
    // countdown with the old error gone.
    ASSERT_TRUE(start("p"));
    EXPECT_EQ(status_json(),
              R"({"running":true,"current_step":0,"total_steps":2,"current_action":"Starting in 3 seconds...","error":null,"thread_alive":true})");
    // With the gate open both read steps run, and the status ends at step 2 of 2.
    gate_->open();
    ASSERT_TRUE(thread_ends(state_));
    EXPECT_EQ(status_json(),
              "{\"running\":false,\"current_step\":2,\"total_steps\":2,\"current_action\":\"Replay complete! \u2713\","
              "\"error\":null,\"thread_alive\":false}");
}

TEST_F(ReplayCommands, ASecondStartIsRefusedWhileTheThreadLivesEvenAfterStop) {
    put_pattern("p", {read_step()});
    ASSERT_TRUE(start("p"));
    const std::string running = status_json();

    // A refused start must not touch the status either.
    auto again = start("p");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), kReplayAlreadyRunning);
    EXPECT_EQ(status_json(), running);

    ASSERT_TRUE(gate_->reached_sleep());  // the first countdown text is written
    ASSERT_TRUE(stop());
    // The stop clears running at once, while thread_alive shows the thread still exists.
    EXPECT_EQ(status_json(),
              R"({"running":false,"current_step":0,"total_steps":1,"current_action":"Stopped by user","error":null,"thread_alive":true})");
    const std::string stopped = status_json();
    // Refused because the thread lives, even though the status no longer says running.
    auto while_finishing = start("p");
    ASSERT_FALSE(while_finishing);
    EXPECT_EQ(status_json(), stopped);

    // The thread wakes for the stop even though its clock stands still, and writes nothing.
    ASSERT_TRUE(thread_ends(state_));
    EXPECT_EQ(status_json(),
              R"({"running":false,"current_step":0,"total_steps":1,"current_action":"Stopped by user","error":null,"thread_alive":false})");
    // Once the thread has ended a new start is accepted; the gate is then opened so that thread
    // can finish too.
    ASSERT_TRUE(start("p"));
    gate_->open();
    EXPECT_TRUE(thread_ends(state_));
}

// One replay per state, not per process: a second state's replay runs beside the first, and
// each state's status tells only of its own thread.
TEST_F(ReplayCommands, AnotherStateRunsItsOwnReplayBesideThisOne) {
    put_pattern("p", {read_step()});
    ASSERT_TRUE(start("p"));
    // A fresh state knows nothing of the fixture's thread.
    core::AppState other;
    EXPECT_FALSE(replay_thread_alive(other));
    ASSERT_TRUE(start_on(other, "p"));
    EXPECT_TRUE(replay_thread_alive(other));
    auto again = start_on(other, "p");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), kReplayAlreadyRunning);
    // The fixture's own state still refuses while its first replay lives.
    auto mine = start("p");
    ASSERT_FALSE(mine);
    EXPECT_EQ(mine.error(), kReplayAlreadyRunning);

    gate_->open();
    EXPECT_TRUE(thread_ends(other));
    EXPECT_TRUE(thread_ends(state_));
    // The other state can start again once its own thread has ended.
    EXPECT_TRUE(start_on(other, "p"));
    EXPECT_TRUE(thread_ends(other));
}

// A port factory that throws, as the platform's can when memory runs out.
TEST_F(ReplayCommands, AThrowingPortEndsTheReplayWithAnErrorAndTheProcessLives) {
    put_pattern("p", {read_step()});
    // The start succeeds because the factory runs on the replay thread; its exception becomes the
    // status error there.
    ASSERT_TRUE(start_replay_on(state_, desktop_.data, "p", {}, []() -> ReplayPorts { throw std::bad_alloc(); }));
    ASSERT_TRUE(thread_ends(state_));
    EXPECT_EQ(status_json(),
              R"({"running":false,"current_step":0,"total_steps":1,"current_action":"Starting in 3 seconds...",)"
              R"("error":"Replay failed: std::bad_alloc. Replay stopped.","thread_alive":false})");
}

TEST_F(ReplayCommands, StopWhileIdleOnlyWritesItsText) {
    // Stopping with no replay returns a JSON null and still sets the stop text.
    ASSERT_EQ(stop().value(), "null");
    EXPECT_EQ(status_json(),
              R"({"running":false,"current_step":0,"total_steps":0,"current_action":"Stopped by user","error":null,"thread_alive":false})");
}

TEST_F(ReplayCommands, ThePagesCanPollWhileTheThreadWrites) {
    // Twenty steps lengthen the time during which the thread writes status.
    std::vector<learning::BehaviorStep> steps(20, read_step());
    put_pattern("p", steps);
    ASSERT_TRUE(start("p"));
    gate_->open();
    std::string last;
    // Polls as fast as it can while the thread runs; the count bounds the loop if the thread never
    // ends.
    for (int i = 0; i < 200000 && replay_thread_alive(state_); ++i) last = status_json();
    ASSERT_TRUE(thread_ends(state_));
    EXPECT_NE(status_json().find("Replay complete!"), std::string::npos);
}

}  // namespace
}  // namespace pv::test
