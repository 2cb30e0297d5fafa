/*
 * Tests the three window commands against fake app and window handles that write every operation
 * into one shared log, in call order. FakeApp builds a new FakeWindow on each lookup of a label in
 * its map and returns nullptr for any other label; the map's flag makes all of that window's
 * operations fail. The table test checks the sequence of steps for each set of windows, and that
 * every command still replies "null" when windows are missing or failing. The second test checks
 * that the start stamp in the navigate address falls between clock readings taken around the call.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "common/time_format.hpp"
#include "core/window_commands.hpp"

namespace pv::test {
namespace {

using core::AppHandle;
using core::AppState;
using core::CallEnv;
using core::Desktop;
using core::hide_recorder_window;
using core::Reply;
using core::show_recorder_window;
using core::stop_recording_from_overlay;
using core::WindowHandle;

// Shared by the app and every window it hands out, so the order of entries gives the order of
// steps across windows.
struct Log {
    std::vector<std::string> calls;
};

class FakeWindow final : public WindowHandle {
public:
    FakeWindow(Log& log, std::string label, bool failing) : log_(log), label_(std::move(label)), failing_(failing) {}
    Status minimize() override { return note("minimize"); }
    Status unminimize() override { return note("unminimize"); }
    Status show() override { return note("show"); }
    Status hide() override { return note("hide"); }
    Status set_focus() override { return note("focus"); }
    Status navigate(const std::string& page) override { return note("navigate " + page); }

private:
    // The step is logged before the failure is returned, so a failing window still shows every
    // attempted step; the "all failing" cases rely on this to expect the same sequence as the
    // working ones.
    Status note(const std::string& op) {
        log_.calls.push_back(label_ + ":" + op);
        if (failing_) return Error{"window operation failed"};
        return Status::success();
    }
    Log& log_;
    std::string label_;
    bool failing_;
};

class FakeApp final : public AppHandle {
public:
    FakeApp(Log& log, std::map<std::string, bool> windows) : log_(log), windows_(std::move(windows)) {}
    // A label missing from the map gives nullptr, which is how a case models an absent window.
    std::shared_ptr<WindowHandle> window(std::string_view label) override {
        auto it = windows_.find(std::string(label));
        if (it == windows_.end()) return nullptr;
        return std::make_shared<FakeWindow>(log_, it->first, it->second);
    }
    void emit_all(std::string_view event, const std::string& payload) override {
        log_.calls.push_back("emit " + std::string(event) + " " + payload);
    }

private:
    Log& log_;
    std::map<std::string, bool> windows_;  // label -> every operation fails
};

// One Runtime for all tests, built on first use as a function-local static.
Runtime& runtime() {
    static Runtime r;
    return r;
}

// The start time in the overlay address varies; the log shows it as <t>.
std::vector<std::string> normalised(std::vector<std::string> calls) {
    // The 7 skipped characters are the length of "?start=". For example, "recorder:navigate
    // recorder.html?start=1234" becomes "recorder:navigate recorder.html?start=<t>", after
    // checking that the tail is a non-empty run of digits.
    for (auto& c : calls) {
        auto at = c.find("?start=");
        if (at != std::string::npos) {
            std::string digits = c.substr(at + 7);
            EXPECT_FALSE(digits.empty());
            EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << c;
            c = c.substr(0, at + 7) + "<t>";
        }
    }
    return calls;
}

// The "stop, no main" case expects no event, so the stop command emits only when the main window
// exists.
TEST(WindowCommands, StepsForEachSetOfWindows) {
    using Body = Reply (*)(CallEnv&);
    struct Case {
        const char* name;
        Body body;
        std::map<std::string, bool> windows;
        std::vector<std::string> expected;
    };
    const std::map<std::string, bool> both{{"main", false}, {"recorder", false}};
    const std::map<std::string, bool> failing{{"main", true}, {"recorder", true}};
    const std::vector<Case> cases = {
        {"show, both", show_recorder_window, both,
         {"main:minimize", "recorder:navigate recorder.html?start=<t>", "recorder:show", "recorder:focus"}},
        {"show, no recorder", show_recorder_window, {{"main", false}}, {"main:minimize"}},
        {"show, no main", show_recorder_window, {{"recorder", false}},
         {"recorder:navigate recorder.html?start=<t>", "recorder:show", "recorder:focus"}},
        {"show, all failing", show_recorder_window, failing,
         {"main:minimize", "recorder:navigate recorder.html?start=<t>", "recorder:show", "recorder:focus"}},
        {"hide, both", hide_recorder_window, both, {"recorder:hide", "main:unminimize", "main:focus"}},
        {"hide, none", hide_recorder_window, {}, {}},
        {"hide, all failing", hide_recorder_window, failing, {"recorder:hide", "main:unminimize", "main:focus"}},
        {"stop, both", stop_recording_from_overlay, both,
         {"recorder:hide", "main:unminimize", "main:focus", "emit stop-recording-from-overlay null"}},
        {"stop, no main: no event", stop_recording_from_overlay, {{"recorder", false}}, {"recorder:hide"}},
        {"stop, no recorder", stop_recording_from_overlay, {{"main", false}},
         {"main:unminimize", "main:focus", "emit stop-recording-from-overlay null"}},
        {"stop, all failing", stop_recording_from_overlay, failing,
         {"recorder:hide", "main:unminimize", "main:focus", "emit stop-recording-from-overlay null"}},
    };
    // Each case gets a fresh log, state, desktop and app, so entries from one case cannot leak
    // into the next.
    for (const auto& c : cases) {
        Log log;
        AppState state;
        Desktop desktop;
        CallEnv env{state, desktop, runtime(), std::make_shared<FakeApp>(log, c.windows)};
        auto r = c.body(env);
        // ASSERT ends the whole test at the first case whose command fails.
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(*r, "null") << c.name;
        EXPECT_EQ(normalised(log.calls), c.expected) << c.name;
    }
}

TEST(WindowCommands, ShowStampsTheOverlayWithTheTimeOfTheCall) {
    Log log;
    AppState state;
    Desktop desktop;
    CallEnv env{state, desktop, runtime(), std::make_shared<FakeApp>(log, std::map<std::string, bool>{{"recorder", false}})};
    // Gives 0 when no navigate was logged, which fails the lower-bound check below unless the
    // clock itself reads 0.
    auto start_of = [&]() -> std::uint64_t {
        for (auto& c : log.calls)
            if (auto at = c.find("?start="); at != std::string::npos) return std::stoull(c.substr(at + 7));
        return 0;
    };
    // The clock is read before the call and again after it, so the stamp must come from a reading
    // taken during the call.
    auto before = desktop.platform.wall_clock->now_ms();
    ASSERT_TRUE(show_recorder_window(env));
    auto first = start_of();
    EXPECT_GE(first, before);
    EXPECT_LE(first, desktop.platform.wall_clock->now_ms());
}

}  // namespace
}  // namespace pv::test
