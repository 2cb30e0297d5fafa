/*
 * Tests the ending of a recording and the work that follows it. stop_session_with takes the active
 * session, clears the recording flag and the session, and counts one processing run. It builds and
 * stores a pattern from the session's events, adds a crell and hands the session to a start
 * callback, which the fixture replaces with a recorder. postprocess_session is tested with
 * injected steps, where frame work runs, then the brain rebuild, then the run count is given back.
 * A real thread run is also checked until processing ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <thread>

#include "core/app_state.hpp"
#include "learning/brain.hpp"
#include "learning/crells.hpp"
#include "learning/frame_work.hpp"
#include "learning/pattern_store.hpp"
#include "learning/postprocess.hpp"
#include "learning/stop_session.hpp"
#include "learning/task_groups.hpp"
#include "temp_home.hpp"

namespace pv::test {
namespace {

using learning::BehaviorPattern;
using learning::brain_path;
using learning::crells_path;
using learning::entry_exists;
using learning::load_patterns;
using learning::parse_display_date;
using learning::postprocess_session;
using learning::postprocess_steps_of;
using learning::PostprocessSteps;
using learning::read_crells;
using learning::StartPostprocess;
using learning::StoppedSession;

namespace fs = std::filesystem;

// Two windows: Notepad from 1000 to 5000 and Chrome from 5000 to the scroll at 7000, for a total
// of 6000 ms.
const char* kLog =
    R"({"type":"WindowChange","title":"Editor - Notepad","url":null,"ts":1000})" "\n"
    R"({"type":"Key","key":"h","ts":1100})" "\n"
    R"({"type":"WindowChange","title":"Chrome","url":null,"ts":5000})" "\n"
    R"({"type":"Click","x":10.5,"y":20.0,"button":"left","ts":6000,"label":"OK"})" "\n"
    R"({"type":"Scroll","delta":-1,"ts":7000})" "\n";

// Ids of patterns and crells are checked only as 17 decimal digits.
bool is_id_stamp(const std::string& s) {
    return s.size() == 17 && s.find_first_not_of("0123456789") == std::string::npos;
}

class StopSession : public TempHome {
protected:
    core::AppState state;
    std::vector<fs::path> started;
    std::vector<std::optional<std::string>> started_patterns;
    // Records the session folder and pattern id instead of starting any processing.
    StartPostprocess fake = [this](StoppedSession session, Shared<core::ProcessingState>) {
        started.push_back(session.dir);
        started_patterns.push_back(session.pattern_id);
    };

    // Uses one fixed session folder each time. With an empty log no events file is written, and
    // frames becomes the crell's screenshot count.
    fs::path begin(std::optional<std::string> hint, const std::string& log, std::uint64_t frames = 4) {
        fs::path dir = desktop.data.sessions_dir() / "20250305_090000";
        fs::create_directories(dir);
        if (!log.empty()) put(dir / "events.jsonl", log);
        *state.active_session.lock() = core::ActiveSession{dir, std::move(hint), frames};
        state.recorder_state->lock()->recording = true;
        return dir;
    }
    // Number of processing runs counted in the shared processing state.
    std::uint32_t runs() { return state.processing->snapshot().runs; }
};

TEST_F(StopSession, MakesPatternAndCrell) {
    fs::path dir = begin(std::nullopt, kLog);
    auto reply = stop_session_with(state, desktop.data, *desktop.platform.wall_clock, std::nullopt, fake);
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_FALSE(state.recorder_state->lock()->recording);
    EXPECT_FALSE(state.active_session.lock()->has_value());
    EXPECT_EQ(runs(), 1u);
    EXPECT_EQ(started, std::vector<fs::path>{dir});

    auto pats = load_patterns(desktop.data);
    ASSERT_EQ(pats.size(), 1u);
    // The run knows the pattern it may relabel.
    EXPECT_EQ(started_patterns, std::vector<std::optional<std::string>>{pats[0].id});
    const BehaviorPattern& p = pats[0];
    EXPECT_TRUE(is_id_stamp(p.id)) << p.id;
    EXPECT_EQ(p.steps.size(), 2u);
    EXPECT_EQ(p.dominant_app, "Notepad");
    EXPECT_EQ(p.app_sequence, (std::vector<std::string>{"Notepad", "Chrome"}));
    EXPECT_EQ(p.total_duration_ms, 6000u);
    // A single recording of a new task gets confidence 0.5.
    EXPECT_EQ(p.confidence, 0.5f);
    // Without a hint the name is the time of day followed by " General Task Session".
    EXPECT_EQ(p.auto_name, p.time_of_day + " General Task Session");
    // The stored file must equal the pattern's serialized form exactly.
    EXPECT_EQ(get(patterns() / (p.id + ".json")), write_behavior_pattern(p));

    auto crells = read_crells(desktop.data);
    ASSERT_EQ(crells.size(), 1u);
    EXPECT_EQ(crells[0].title, p.auto_name);
    EXPECT_EQ(crells[0].screenshots_count, 4u);
    EXPECT_EQ(crells[0].session_dir, dir.string());
    EXPECT_TRUE(parse_display_date(crells[0].date).has_value()) << crells[0].date;
    EXPECT_TRUE(is_id_stamp(crells[0].id)) << crells[0].id;
    // The reply is the same text as the stored crell.
    EXPECT_EQ(*reply, serialize_crell(crells[0]));

    // The second stop finds no session and leaves the processing count alone.
    auto again = stop_session_with(state, desktop.data, *desktop.platform.wall_clock, std::nullopt, fake);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "No active session");
    EXPECT_EQ(runs(), 1u);
}

TEST_F(StopSession, TitlesAndTheEmptyLog) {
    // With no events file no pattern is made, but a crell still is.
    begin(std::nullopt, "");
    auto reply = stop_session_with(state, desktop.data, *desktop.platform.wall_clock, std::nullopt, fake);
    ASSERT_TRUE(reply.ok());
    EXPECT_TRUE(load_patterns(desktop.data).empty());
    std::string title = read_crells(desktop.data)[0].title;
    const std::string prefix = "Task \u2014 ";
    ASSERT_EQ(title.rfind(prefix, 0), 0u) << title;
    std::string stamp = title.substr(prefix.size());
    ASSERT_EQ(stamp.size(), 17u) << title;
    // The stamp is a display date without its comma, for example "05 Mar 2025 09:07" becomes "05
    // Mar 2025, 09:07" after the comma is put back after character 11.
    EXPECT_TRUE(parse_display_date(stamp.substr(0, 11) + "," + stamp.substr(11)).has_value()) << title;

    // Here the hint names the pattern untrimmed, while the title passed to stop, even "", names
    // the crell. crells[0] is the newest of the two.
    begin(" Invoices ", kLog);
    ASSERT_TRUE(stop_session_with(state, desktop.data, *desktop.platform.wall_clock, std::string(""), fake).ok());
    auto crells = read_crells(desktop.data);
    ASSERT_EQ(crells.size(), 2u);
    EXPECT_EQ(crells[0].title, "");  // given, even empty, never trimmed
    EXPECT_EQ(load_patterns(desktop.data)[0].auto_name, " Invoices ");
    EXPECT_EQ(load_patterns(desktop.data)[0].task_hint, std::optional<std::string>(" Invoices "));

    // A log that is not UTF-8 yields no pattern (the count stays 1), yet the stop succeeds and a
    // third crell is written.
    begin(std::nullopt, "\xFF\xFE not UTF-8\n");
    ASSERT_TRUE(stop_session_with(state, desktop.data, *desktop.platform.wall_clock, std::string("t"), fake).ok());
    EXPECT_EQ(load_patterns(desktop.data).size(), 1u);
    EXPECT_EQ(read_crells(desktop.data).size(), 3u);
}

TEST_F(StopSession, SecondRecordingIsMeasuredAgainstTheFirst) {
    begin(std::nullopt, kLog);
    ASSERT_TRUE(stop_session_with(state, desktop.data, *desktop.platform.wall_clock, std::nullopt, fake).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a fresh id
    begin(std::nullopt, kLog);
    ASSERT_TRUE(stop_session_with(state, desktop.data, *desktop.platform.wall_clock, std::nullopt, fake).ok());
    auto pats = load_patterns(desktop.data);
    ASSERT_EQ(pats.size(), 2u);
    // The second stop finds the first pattern of the same task, so it counts two recordings and
    // raises confidence from 0.5 to 0.7.
    EXPECT_EQ(pats[1].recording_count, 2u);
    EXPECT_EQ(json::format_f32(pats[1].confidence), "0.7");
}

TEST_F(StopSession, UnreadableCrellsFileIsKeptAside) {
    // Unparseable crells file. The stop moves it aside to a "crells.json.bad-" name and starts a
    // fresh list.
    put(crells_path(desktop.data), "not json");
    begin(std::nullopt, kLog);
    ASSERT_TRUE(stop_session_with(state, desktop.data, *desktop.platform.wall_clock, std::nullopt, fake).ok());
    int kept = 0;
    for (const auto& e : fs::directory_iterator(data()))
        if (e.path().filename().string().rfind("crells.json.bad-", 0) == 0) ++kept;
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(read_crells(desktop.data).size(), 1u);
}

TEST(Postprocess, FrameWorkThenRebuildThenCountGivenBack) {
    // Starts with two runs counted, as if another session were still processing.
    auto processing = make_shared_locked<core::ProcessingState>(core::ProcessingState{2});
    std::vector<std::string> order;
    PostprocessSteps steps;
    steps.frame_work = [&](const StoppedSession& session) {
        order.push_back("frames " + session.dir.string() + " " + session.pattern_id.value_or("-"));
        // The run count is still 2 while frame work runs, so it is released only afterwards.
        EXPECT_EQ(processing->snapshot().runs, 2u);
    };
    steps.rebuild = [&] { order.push_back("brain"); };
    postprocess_session({"/s/x", "p1"}, processing, steps);
    EXPECT_EQ(order, (std::vector<std::string>{"frames /s/x p1", "brain"}));
    // Another run is still going: processing stays on.
    EXPECT_EQ(processing->snapshot().runs, 1u);
    EXPECT_TRUE(processing->snapshot().active());
}

TEST(Postprocess, FailingFrameWorkStillRebuildsAndReleases) {
    // A throwing frame work must neither skip the rebuild nor keep processing active.
    auto processing = make_shared_locked<core::ProcessingState>(core::ProcessingState{1});
    bool rebuilt = false;
    PostprocessSteps steps;
    steps.frame_work = [](const StoppedSession&) { throw std::runtime_error("engine"); };
    steps.rebuild = [&] { rebuilt = true; };
    postprocess_session({"/s/x", std::nullopt}, processing, steps);
    EXPECT_TRUE(rebuilt);
    EXPECT_FALSE(processing->snapshot().active());
}

class PostprocessThread : public TempHome {};

TEST_F(PostprocessThread, RealRunRebuildsTheBrainAndEnds) {
    auto processing = make_shared_locked<core::ProcessingState>(core::ProcessingState{1});
    // Uses the real steps on a session folder that does not exist, on its own thread. The loop
    // polls for up to 10 seconds for processing to end.
    start_postprocess({data() / "sessions" / "none", std::nullopt}, processing, postprocess_steps_of(desktop));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (processing->snapshot().active() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(processing->snapshot().active());
    // Even with nothing to process, the run leaves a brain file behind.
    EXPECT_TRUE(entry_exists(brain_path(desktop.data)));
}

}  // namespace
}  // namespace pv::test
