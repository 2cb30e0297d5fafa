/*
 * Drives run_replay against the fake ports of a Rig and checks the trace those fakes record:
 * status lines, sleeps, injected key and mouse events, clipboard use, and recognition and lookup
 * calls. Helpers build a ReplayContext around a shared locked status, run it, and read back a
 * snapshot. Other helpers cut the trace after a marker or work out which keys or buttons are still
 * held at a point. The tests cover the countdown, skipped steps, bringing the step's application
 * to the front, each action type, typing through the clipboard with variables filled in by
 * apply_variables, and how a stop, a failing clock or a throwing port ends the replay with
 * everything released. Stops are injected through the fake clock's tick and sleep hooks or the
 * trace's add hook, so they land at a chosen virtual time or during a chosen call.
 */
#include "replay/replay_engine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/desktop.hpp"
#include "fakes.hpp"
#include "recording/temp_dir.hpp"

namespace pv::test {
namespace {

using replay::apply_variables;
using replay::replay_ports_of;
using replay::ReplayContext;
using replay::ScreenTextReader;

using learning::BehaviorStep;
using V = std::vector<std::string>;

// Builds a bare step whose window title carries the application after " - ", as the status lines
// show ("x - Notepad" gives "Opening Notepad...").
BehaviorStep step(std::string title, std::string action = "read", std::uint64_t duration = 100) {
    BehaviorStep s;
    s.window_title = std::move(title);
    s.action_type = std::move(action);
    s.duration_ms = duration;
    return s;
}

// Runs the steps to the end and returns the final status; the goal and variables go into the
// context unchanged.
replay::ReplayStatus run(Rig& rig, std::vector<BehaviorStep> steps, std::string goal = "",
                       std::map<std::string, std::string> variables = {}) {
    ReplayContext ctx;
    ctx.total_steps = steps.size();
    ctx.steps = std::move(steps);
    ctx.goal = std::move(goal);
    ctx.variables = std::move(variables);
    // The status starts as running at step 0 with the first countdown text, which is the state the
    // replay expects to take over.
    ctx.status = make_shared_locked<replay::ReplayStatus>(
        replay::ReplayStatus{true, 0, ctx.total_steps, "Starting in 3 seconds...", std::nullopt});
    // A second handle to the shared status is kept before the context is moved, so the result can
    // still be read once the replay has consumed the context.
    auto status = ctx.status;
    // run_replay returns only once the replay has ended, so the snapshot taken right after it is
    // the final state.
    run_replay(std::move(ctx), rig.ports);
    return status->snapshot();
}

// Concatenation of expected traces, so that long expectations can be built from shared pieces such
// as kPaste or V(30, "sleep 500").
V operator+(V a, const V& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The entries from the first one equal to `from` (inclusive) on.
V after(const V& all, const std::string& from) {
    // The first match wins, so a marker that repeats in the trace cuts at its earliest occurrence.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == from) return V(all.begin() + static_cast<std::ptrdiff_t>(i), all.end());
    // A missing marker gives an empty vector, so a test comparing against a non-empty expectation
    // fails instead of reading past the end.
    return {};
}

// The countdown waits three 1000 ms sleeps, which puts the first step at virtual time 3000; many
// timings below add to that base.
const V kCountdown = {"status Starting in 3 seconds...", "sleep 1000", "status Starting in 2 seconds...", "sleep 1000",
                      "status Starting in 1 seconds...", "sleep 1000"};

// With no steps, the replay still counts down, then completes at step 0 with running cleared.
TEST(RunReplay, NoStepsCountsDownAndCompletes) {
    Rig rig;
    auto s = run(rig, {});
    V expected = kCountdown;
    expected.push_back("status Replay complete! \u2713");
    EXPECT_EQ(rig.trace.entries(), expected);
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.current_step, 0u);
    EXPECT_EQ(s.current_action, "Replay complete! \u2713");
}

// These titles produce no status line and no sleep of their own, and the step counter stays at 0.
TEST(RunReplay, StepsOfTheDesktopAndOfParvolinAreSkippedSilently) {
    Rig rig;
    auto s = run(rig, {step("Program Manager"), step("Parvolin"), step("Home - Parvolin")});
    V expected = kCountdown;
    expected.push_back("status Replay complete! \u2713");
    EXPECT_EQ(rig.trace.entries(), expected);
    EXPECT_EQ(s.current_step, 0u);
}

// The skipped first step still counts, so the Notepad step is reported as 2/2; an application
// already in front gets a 300 ms settle and no activation.
TEST(RunReplay, SkippedStepsKeepTheirNumbersAndTheAppInFrontGoesStraightOn) {
    Rig rig;
    rig.foreground->current = "Untitled - Notepad";
    auto s = run(rig, {step("Program Manager"), step("Untitled - Notepad", "read", 100)});
    // A read of 100 ms waits 200, the lower bound that OtherActions checks.
    EXPECT_EQ(after(rig.trace.entries(), "status Step 2/2: Opening Notepad..."),
              V({"status Step 2/2: Opening Notepad...", "sleep 300", "status Step 2/2: read in Notepad", "sleep 200",
                 "status Replay complete! \u2713"}));
    EXPECT_EQ(s.current_step, 2u);
    EXPECT_FALSE(s.running);
}

// Three steps run and one is skipped, so the sleeps show 300 + 200 three times.
TEST(RunReplay, PausesBetweenStepsOnlyBeforeOneThatIsNotSkipped) {
    Rig rig;
    rig.foreground->current = "Untitled - Notepad";
    run(rig, {step("a - Notepad"), step("Program Manager"), step("b - Notepad"), step("c - Notepad")});
    V sleeps = rig.trace.with_prefix("sleep");
    // Countdown, then per step 300 + 200; 800 only between the third and the fourth.
    EXPECT_EQ(sleeps, V({"sleep 1000", "sleep 1000", "sleep 1000", "sleep 300", "sleep 200", "sleep 300", "sleep 200",
                         "sleep 800", "sleep 300", "sleep 200"}));
}

// Runs the steps with a stop_replay arriving once virtual time reaches `at` (also in the
// middle of a wait).
replay::ReplayStatus stopped_at(Rig& rig, std::vector<BehaviorStep> steps, std::uint64_t at) {
    ReplayContext ctx;
    ctx.total_steps = steps.size();
    ctx.steps = std::move(steps);
    ctx.status = make_shared_locked<replay::ReplayStatus>(replay::ReplayStatus{true, 0, ctx.total_steps, "", std::nullopt});
    auto status = ctx.status;
    bool done = false;
    // The `done` flag makes the stop fire once, at the first tick or sleep at or after `at`. Later
    // calls are ignored, so the STOP mark appears only once.
    auto stop = [&](std::uint64_t now) {
        if (done || now < at) return;
        done = true;
        // The stop works the way a user's stop does: it clears running and sets the action text
        // under the status lock.
        auto s = status->lock();
        s->running = false;
        s->current_action = "Stopped by user";
        rig.trace.add("STOP");
    };
    // Ticks catch the stop between waits. The wrapped sleep hook catches it when a sleep ends past
    // `at`, and it keeps any sleep hook the rig already had.
    rig.clock->on_tick = stop;
    rig.clock->on_sleep = [&, prev = rig.clock->on_sleep](std::uint64_t now) {
        if (prev) prev(now);
        stop(now);
    };
    run_replay(std::move(ctx), rig.ports);
    return status->snapshot();
}

// The key or button an input entry of the trace presses ("key V down", "down L") or releases
// ("key V up", "up L"); empty for any other entry and for events that failed.
struct PressEntry {
    // Keeps the "key " prefix for keys ("key V") and only the button letter for mouse buttons
    // ("L"), so a key and a button never share a name.
    std::string what;
    bool press = false;
};
std::optional<PressEntry> press_entry(const std::string& e) {
    // A press whose injection failed holds nothing, so it is neither counted as held nor accepted
    // as a release.
    if (e.find("(failed)") != std::string::npos) return std::nullopt;
    auto ends = [&](const std::string& tail) {
        return e.size() >= tail.size() && e.compare(e.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Removes the five characters of " down" (and below, the three of " up"), so "key V down" and
    // "key V up" both give "key V".
    if (e.rfind("key ", 0) == 0 && ends(" down")) return PressEntry{e.substr(0, e.size() - 5), true};
    if (e.rfind("key ", 0) == 0 && ends(" up")) return PressEntry{e.substr(0, e.size() - 3), false};
    // Mouse entries put the verb first: "down L" gives "L".
    if (e.rfind("down ", 0) == 0) return PressEntry{e.substr(5), true};
    if (e.rfind("up ", 0) == 0) return PressEntry{e.substr(3), false};
    return std::nullopt;
}

// What was still pressed when the trace reached `until` (its first entry equal to it).
std::vector<std::string> held_at(const V& all, const std::string& until) {
    // Replays the press and release entries in order up to the first entry equal to `until`; that
    // entry and everything after it are not counted.
    std::vector<std::string> held;
    for (const auto& e : all) {
        if (e == until) break;
        auto p = press_entry(e);
        if (!p) continue;
        if (p->press) held.push_back(p->what);
        else held.erase(std::remove(held.begin(), held.end(), p->what), held.end());
    }
    return held;
}

// After the mark ("STOP"): at most a wake-up, the releases of what was held at it (each once,
// the later press first) and the user's clipboard put back, nothing else; in the end nothing
// is held.
void expect_released_and_nothing_else(Rig& rig, const std::string& mark = "STOP") {
    // Compares the trace after the mark against the set held at the mark.
    const V all = rig.trace.entries();
    auto t = after(all, mark);
    ASSERT_FALSE(t.empty()) << "the " << mark << " never came";
    // Drops the mark itself so that only what followed it is checked.
    t.erase(t.begin());
    auto held = held_at(all, mark);
    for (const auto& e : t) {
        // Wake-up lines from the clock and clipboard lines (reading the clipboard and putting the
        // user's text back) are allowed anywhere after the mark.
        if (e.rfind("woke at ", 0) == 0 || e.rfind("clipboard ", 0) == 0) continue;
        // For a mark other than STOP (the clock breaking), the failure's diagnostic and error
        // lines are expected and allowed.
        if (mark != "STOP" && (e.rfind("diag Replay failed", 0) == 0 || e.rfind("error Replay failed", 0) == 0))
            continue;
        auto p = press_entry(e);
        // Only a release of the most recently pressed item still held is accepted. This forces
        // reverse order (V before Ctrl) and rejects a second release of the same key.
        if (p && !p->press && !held.empty() && held.back() == p->what) {
            held.pop_back();
            continue;
        }
        ADD_FAILURE() << "after the " << mark << ": " << e;
    }
    // Anything left in `held` was never released.
    for (const auto& h : held) ADD_FAILURE() << h << " stays down";
}

TEST(RunReplay, AStopAtAnyWaitEndsTheReplayThereWithNothingAfterIt) {
    // Gives enough notches that a stop during the wheel sleeps lands before the scroll is over.
    auto scroll = step("Untitled - Notepad", "scroll", 100);
    scroll.scroll_count = 1000;
    auto typed = step("Untitled - Notepad", "type", 100);
    typed.typed_text = "gamma";
    // A 5000 ms click is long enough that its final wait (capped at 2000, as
    // EndsWithItsDurationWithinBounds shows) can be interrupted.
    auto clicked = step("Untitled - Notepad", "click", 5000);
    clicked.click_labels = {"Save"};
    clicked.click_x = 10;
    clicked.click_y = 10;
    struct Case {
        const char* where;
        BehaviorStep step;
        std::optional<std::string> foreground;  // none: the application never comes
        std::uint64_t at;
    };
    // The times count from the 3000 ms countdown plus the 300 ms settle. For example, 3300 + 5 *
    // 100 + 40 is 40 ms into the sixth notch's 100 ms sleep, and 3300 + 120 falls inside the 200
    // ms sleep before the paste. The manual wait at 9000 begins after the ten 500 ms checks end at
    // 8000.
    for (const Case& c : {Case{"countdown", step("Untitled - Notepad"), "Untitled - Notepad", 1500},
                          Case{"between steps", step("Untitled - Notepad"), "Untitled - Notepad", 3305},
                          Case{"bring-up checks", step("Untitled - Notepad"), "Terminal", 3700},
                          Case{"manual wait", step("Untitled - Notepad"), std::nullopt, 9000},
                          Case{"between scroll notches", scroll, "Untitled - Notepad", 3300 + 5 * 100 + 40},
                          Case{"before the paste", typed, "Untitled - Notepad", 3300 + 120},
                          Case{"the lookup's polls", clicked, "Untitled - Notepad", 3300 + 700},
                          Case{"a click step's end", clicked, "Untitled - Notepad", 3300 + 2000 + 150 + 50 + 900}}) {
        Rig rig;
        rig.foreground->current = c.foreground;
        rig.windows->list = {{3, "Untitled - Notepad"}};
        // The accessibility lookup never answers, so a click step goes through all of its polls.
        rig.tree->answer = [](const std::string&, int) { return std::nullopt; };
        // Two copies of the step make sure the stop also keeps a later step from running.
        auto s = stopped_at(rig, {c.step, c.step}, c.at);
        EXPECT_FALSE(s.running) << c.where;
        EXPECT_EQ(s.current_action, "Stopped by user") << c.where;
        EXPECT_FALSE(s.error) << c.where;
        expect_released_and_nothing_else(rig);
        // The replay must notice the stop within one stop-check interval of it, even when the stop
        // arrives mid-sleep.
        EXPECT_LE(rig.clock->now_ms(), c.at + platform::Clock::kStopCheckMs) << c.where;
        // On any failure the whole trace is printed before aborting, since one trace shows the
        // timing of every case.
        if (::testing::Test::HasFailure()) {
            for (auto& e : rig.trace.entries()) std::cerr << "  " << e << "\n";
            FAIL() << c.where;
        }
    }
}

// A "type" step that pastes `text` into the window named by `title`.
BehaviorStep typed_step(std::string title, std::string text) {
    auto s = step(std::move(title), "type", 100);
    s.typed_text = std::move(text);
    return s;
}

// A single left click at (x, y), preceded by `middle` middle clicks when that is above zero.
BehaviorStep click_at(double x, double y, std::uint32_t middle) {
    auto s = step("Untitled - Notepad", "click", 100);
    s.click_count = 1;
    s.click_x = x;
    s.click_y = y;
    s.middle_click_count = middle;
    return s;
}

// The injected events of the trace after its first entry equal to `mark`.
V injected_after(const V& all, const std::string& mark) {
    V out;
    for (const auto& e : after(all, mark)) {
        // Only entries that start with an injection kind are kept, so sleeps, status lines and
        // clipboard lines are dropped.
        for (const char* kind : {"key ", "down ", "up ", "move ", "wheel"})
            if (e.rfind(kind, 0) == 0) out.push_back(e);
    }
    return out;
}

// A stop, or a clock that breaks, 10 ms after each press of the replay, while it is held.
TEST(RunReplay, AStopOrAnErrorWhileAKeyOrButtonIsHeldReleasesItAndInjectsNothingElse) {
    struct Case {
        const char* pair;
        BehaviorStep step;
        std::string foreground;
        std::string press;  // the trace entry of the press
        V released;         // everything injected after the stop, in order
    };
    // For "Untitled - Notepad" the paste is Ctrl+V with no Return; the Chrome case below adds the
    // Return that search-like titles get.
    const auto typed = typed_step("Untitled - Notepad", "gamma");
    // Each case names the press to interrupt and the exact releases expected. Stopping during the
    // V press must release V and then Ctrl, in reverse order of pressing.
    for (const Case& c :
         {Case{"Control of Control+V", typed, "Untitled - Notepad", "key Ctrl down", {"key Ctrl up"}},
          Case{"V of Control+V", typed, "Untitled - Notepad", "key V down", {"key V up", "key Ctrl up"}},
          Case{"Return", typed_step("Google - Chrome", "q"), "Google - Chrome", "key Return down", {"key Return up"}},
          Case{"left click", click_at(300, 200, 0), "Untitled - Notepad", "down L", {"up L"}},
          Case{"middle click", click_at(300, 200, 1), "Untitled - Notepad", "down M", {"up M"}},
          Case{"bring-up click", step("x - Notepad"), "Terminal", "down L", {"up L"}}}) {
        for (const bool breaks : {false, true}) {
            const std::string where = std::string(c.pair) + (breaks ? ", clock breaks" : ", stop");
            const std::string mark = breaks ? "BREAK" : "STOP";
            Rig rig;
            rig.foreground->current = c.foreground;
            // The recognised "Notepad" label gives the bring-up case something to click when
            // Terminal is in front.
            rig.ocr->labels = {{"Notepad", 40, 700}};
            // The user's own clipboard text must be back after the stop or the error, checked
            // below.
            rig.clipboard->held = text_clipboard("mine");
            ReplayContext ctx;
            ctx.steps = {c.step, c.step};
            ctx.total_steps = 2;
            ctx.status = make_shared_locked<replay::ReplayStatus>(replay::ReplayStatus{true, 0, 2, "", std::nullopt});
            auto status = ctx.status;
            bool pressed = false, done = false;
            // The trace hook only notes the press; the stop itself waits for the next clock tick,
            // so it arrives while the key or button is down.
            rig.trace.on_add = [&](const std::string& e) { pressed |= e == c.press; };
            rig.clock->on_tick = [&](std::uint64_t) {
                if (!pressed || done) return;
                done = true;
                rig.trace.add(mark);
                // The thrown error takes the place of a stop. The replay must turn it into an
                // error status and still release what is held.
                if (breaks) throw std::runtime_error("the clock broke");
                auto s = status->lock();
                s->running = false;
                s->current_action = "Stopped by user";
            };
            run_replay(std::move(ctx), rig.ports);
            const auto s = status->snapshot();
            EXPECT_FALSE(s.running) << where;
            if (breaks) {
                // The error text wraps the exception's message as "Replay failed: <message>.
                // Replay stopped.".
                EXPECT_EQ(s.error, "Replay failed: the clock broke. Replay stopped.") << where;
            } else {
                EXPECT_EQ(s.current_action, "Stopped by user") << where;
                EXPECT_FALSE(s.error) << where;
            }
            EXPECT_EQ(injected_after(rig.trace.entries(), mark), c.released) << where;
            expect_released_and_nothing_else(rig, mark);
            // Whether the replay was stopped or broke, the clipboard ends up holding the user's
            // text.
            EXPECT_EQ(rig.clipboard->held, text_clipboard("mine")) << where;
            if (::testing::Test::HasFailure()) {
                for (auto& e : rig.trace.entries()) std::cerr << "  " << e << "\n";
                FAIL() << where;
            }
        }
    }
}

// A stop while a slow call is under way: its answer is dropped and nothing follows it.
TEST(RunReplay, AStopDuringASlowCallDropsItsAnswerAndEndsThere) {
    auto labelled = click_at(300, 200, 0);
    labelled.click_labels = {"Save"};
    struct Case {
        const char* call;
        BehaviorStep step;
        std::string foreground;
        std::string entry;  // the trace entry the call writes when it begins
    };
    // Each entry is the line a call writes as it starts. Stopping from the trace hook on that line
    // means the stop happens while the call is running.
    for (const Case& c :
         {Case{"text recognition", labelled, "Untitled - Notepad", "ocr"},
          Case{"the accessibility search", labelled, "Untitled - Notepad", "a11y notepad 7 8"},
          Case{"the model server", labelled, "Untitled - Notepad", "describe pv_replay_frame.jpg with moondream"},
          Case{"reading the clipboard", typed_step("Untitled - Notepad", "gamma"), "Untitled - Notepad",
               "clipboard read"},
          Case{"activating a window", step("x - Notepad"), "Terminal", "activate 3"}}) {
        Rig rig;
        pv::test::TempDir folder;
        rig.ports.frame_folder = folder.path();
        // An 8 by 8 RGBA frame whose buffer is exactly 8 * 8 * 4 bytes, so a frame can be saved
        // and described.
        rig.screens->image = platform::RgbaImage{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 200)};
        rig.advisor->vision = "moondream";
        rig.advisor->text = "phi4-mini";
        rig.advisor->description = "a window";
        rig.advisor->answer = "top left";
        rig.foreground->current = c.foreground;
        rig.windows->list = {{3, "Untitled - Notepad"}};
        rig.ocr->labels = {{"Notepad", 40, 700}};
        ReplayContext ctx;
        ctx.steps = {c.step, c.step};
        ctx.total_steps = 2;
        ctx.status = make_shared_locked<replay::ReplayStatus>(replay::ReplayStatus{true, 0, 2, "", std::nullopt});
        auto status = ctx.status;
        bool done = false;
        // The stop fires once, the moment the call's own trace line is written.
        rig.trace.on_add = [&](const std::string& e) {
            if (done || e != c.entry) return;
            done = true;
            {
                auto s = status->lock();
                s->running = false;
                s->current_action = "Stopped by user";
            }
            rig.trace.add("STOP");
        };
        // Whatever the interrupted call returns must be dropped. The check below allows nothing
        // but releases, wake-ups and clipboard lines after STOP.
        run_replay(std::move(ctx), rig.ports);
        const auto s = status->snapshot();
        EXPECT_EQ(s.current_action, "Stopped by user") << c.call;
        EXPECT_FALSE(s.error) << c.call;
        expect_released_and_nothing_else(rig);
        if (::testing::Test::HasFailure()) {
            for (auto& e : rig.trace.entries()) std::cerr << "  " << e << "\n";
            FAIL() << c.call;
        }
    }
}

TEST(ProgramClock, ASleepWakesSoonAfterTheStop) {
    // Uses the real clock from a default desktop rather than the fake, so real time is measured.
    auto clock = replay_ports_of(core::Desktop{}).clock;
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    // The stop turns true after about 30 ms; sleep_ms_unless must return false early instead of
    // sleeping the full 20 s.
    const bool slept = clock->sleep_ms_unless(20000, [&] { return stop.load(); });
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_FALSE(slept);
    // Loose: a loaded machine may be slow to run us, but nowhere near the 20 s asked for.
    EXPECT_LT(took, std::chrono::seconds(5));
    // When the predicate never becomes true, the full sleep runs and the result is true.
    EXPECT_TRUE(clock->sleep_ms_unless(20, [] { return false; }));
}

TEST(RunReplay, AStopDuringTheLastStepIsNotOverwrittenByCompletion) {
    Rig rig;
    rig.foreground->current = "Untitled - Notepad";
    // At 3400 the replay is 100 ms into the single 1000 ms read wait, after the 300 ms settle that
    // ends at 3300.
    auto s = stopped_at(rig, {step("Untitled - Notepad", "read", 1000)}, 3400);
    EXPECT_EQ(s.current_action, "Stopped by user");
    EXPECT_EQ(s.current_step, 1u);
    // The status keeps "Stopped by user": no completion line is written after a stop in the last
    // step.
    EXPECT_TRUE(rig.trace.with_prefix("status Replay complete").empty());
}

TEST(RunReplay, AStopLeavesTheUsersClipboardTextBack) {
    Rig rig;
    rig.foreground->current = "Untitled - Notepad";
    rig.clipboard->held = text_clipboard("mine");
    auto typed = step("Untitled - Notepad", "type", 100);
    typed.typed_text = "secret";
    // 3400 falls within the 200 ms sleep before Ctrl+V, so the text has been put on the clipboard
    // but nothing has been pressed yet.
    stopped_at(rig, {typed}, 3300 + 100);
    EXPECT_EQ(rig.clipboard->held, text_clipboard("mine"));
    EXPECT_TRUE(rig.trace.with_prefix("key").empty());
}

// ---- bring-up ------------------------------------------------------------------------------

TEST(BringUp, TheOpenTestMatchesTheAppNameOrTheWholeTitle) {
    // The application name is "notepad". A foreground title matches when its own application part
    // matches regardless of case ("Untitled - NOTEPAD"), or when the whole title contains the name
    // ("notepad help", "Notepad").
    for (std::string title : {"Untitled - NOTEPAD", "notepad help", "Notepad"}) {
        Rig rig;
        rig.foreground->current = title;
        run(rig, {step("x - Notepad")});
        // An application already in front means no window listing at all and no manual wait.
        EXPECT_TRUE(rig.trace.with_prefix("windows").empty()) << title;
        EXPECT_EQ(rig.trace.with_prefix("status Waiting").size(), 0u) << title;
    }
}

TEST(BringUp, AWindowOfTheListIsActivatedThenCheckedUntilInFront) {
    Rig rig;
    rig.foreground->current = "Terminal";
    // Window 1 is Terminal and window 2 has no title. The first Notepad window, 3, is activated
    // ahead of 4.
    rig.windows->list = {{1, "Terminal"}, {2, ""}, {3, "Untitled - Notepad"}, {4, "Notes - Notepad"}};
    rig.windows->on_activate = [&](std::uint64_t) {};
    rig.clock->on_sleep = [&](std::uint64_t now) {
        // Activation happens at 3000. The first 500 ms check at 3500 still sees Terminal, and the
        // second, at 4000, sees Notepad.
        if (now == 4000) rig.foreground->current = "Untitled - Notepad";  // the second check sees it
    };
    run(rig, {step("doc - Notepad")});
    EXPECT_EQ(after(rig.trace.entries(), "status Step 1/1: Opening Notepad..."),
              V({"status Step 1/1: Opening Notepad...", "windows", "activate 3", "sleep 500", "sleep 500", "sleep 300",
                 "status Step 1/1: read in Notepad", "sleep 200", "status Replay complete! \u2713"}));
}

TEST(BringUp, ALongerWindowNameInsideTheAppNameCountsToo) {
    Rig rig;
    rig.foreground->current = "Terminal";
    rig.windows->list = {{7, "Paint"}};
    // The list entry "Paint" lies inside the step's application name "Paint.NET", so window 7 is
    // activated.
    rig.windows->on_activate = [&](std::uint64_t) { rig.foreground->current = "image.png - Paint"; };
    run(rig, {step("image.png - Paint.NET")});
    EXPECT_EQ(rig.trace.count("activate 7"), 1u);
    // "paint.net" contains "paint": in front at the first check.
    EXPECT_EQ(rig.trace.count("sleep 500"), 1u);
}

TEST(BringUp, ARecognisedTextIsClickedAtItsCornerWhenNoWindowMatches) {
    // Injection failures do not end the bring-up; a press that failed is not released.
    struct Case {
        std::string failing;
        V click;
    };
    for (const Case& c : {Case{"move 40,700", {"move 40,700 (failed)", "sleep 100", "down L", "sleep 50", "up L"}},
                          Case{"down L", {"move 40,700", "sleep 100", "down L (failed)"}}}) {
        Rig rig;
        rig.foreground->current = "Terminal";
        rig.windows->list = {{1, "Terminal"}};
        // Only the label matching the application is clicked; "File" is passed over. The click
        // lands at the label's recorded point (40, 700).
        rig.ocr->labels = {{"File", 5, 5}, {"Notepad", 40, 700}};
        rig.input->failing = {c.failing};
        rig.clock->on_sleep = [&](std::uint64_t now) {
            // The window appears only after the countdown, so the click must come first.
            if (now > 3000) rig.foreground->current = "Untitled - Notepad";  // after the countdown
        };
        run(rig, {step("x - Notepad")});
        // The first check, 500 ms after the click, sees the window in front.
        EXPECT_EQ(after(rig.trace.entries(), "ocr"),
                  V({"ocr"}) + c.click +
                      V({"sleep 500", "sleep 300", "status Step 1/1: read in Notepad", "sleep 200",
                         "status Replay complete! \u2713"}))
            << c.failing;
    }
}

TEST(BringUp, AfterTenFailedChecksItAsksTheUserAndWaits) {
    Rig rig;
    rig.foreground->current = "Terminal";
    rig.windows->list = {{3, "Untitled - Notepad"}};
    rig.clock->on_sleep = [&](std::uint64_t now) {
        // 10 checks end at 8000; the third manual check at 9500 sees the window.
        if (now == 9500) rig.foreground->current = "Untitled - Notepad";
    };
    auto s = run(rig, {step("x - Notepad")});
    // t[0] is the activation, t[1] to t[10] are the ten checks, and t[11] is the request to the
    // user.
    auto t = after(rig.trace.entries(), "activate 3");
    ASSERT_GE(t.size(), 12u);
    EXPECT_EQ(std::count(t.begin(), t.begin() + 11, "sleep 500"), 10);
    EXPECT_EQ(t[11], "status Waiting for Notepad \u2014 please open it manually");
    EXPECT_EQ(after(t, "status Waiting for Notepad \u2014 please open it manually"),
              V({"status Waiting for Notepad \u2014 please open it manually", "sleep 500", "sleep 500", "sleep 500",
                 "sleep 300", "status Step 1/1: read in Notepad", "sleep 200", "status Replay complete! \u2713"}));
    EXPECT_FALSE(s.error);
}

TEST(BringUp, AFailedActivationGoesStraightOnToTheScreenText) {
    Rig rig;
    rig.foreground->current = "Terminal";
    rig.windows->list = {{3, "Untitled - Notepad"}, {4, "Other - Notepad"}};
    // Activation fails for every window. Only the first listed match is tried, and the bring-up
    // falls through to screen text.
    rig.windows->activates = false;
    rig.ocr->labels = {{"Notepad", 40, 700}};
    run(rig, {step("x - Notepad")});
    // After the label click come ten 500 ms checks, then a manual wait of thirty 500 ms checks,
    // each seeing Terminal; the replay then ends with an error.
    EXPECT_EQ(after(rig.trace.entries(), "windows"),
              V({"windows", "activate 3 (failed)", "ocr", "move 40,700", "sleep 100", "down L", "sleep 50", "up L"}) +
                  V(10, "sleep 500") + V({"status Waiting for Notepad \u2014 please open it manually"}) +
                  V(30, "sleep 500") + V({"error Could not open Notepad. Replay stopped."}));
}

TEST(BringUp, TheManualWaitNeedsTheWholeTitleToContainTheApp) {
    Rig rig;
    rig.foreground->current = "Terminal";
    // "Note" passes the two-way test of the ten checks but never the manual one.
    rig.clock->on_sleep = [&](std::uint64_t) { rig.foreground->current = "Untitled - Note"; };
    // "untitled - note" does not contain "notepad", so the manual wait never succeeds and the
    // replay fails.
    auto s = run(rig, {step("x - Notepad")});
    EXPECT_EQ(s.error, "Could not open Notepad. Replay stopped.");
}

TEST(BringUp, GivesUpAfterThirtyChecksAndEndsTheReplay) {
    Rig rig;
    // With no foreground window, no listed window and no recognised text, nothing is activated or
    // clicked. The trace goes from "ocr" straight to the manual wait.
    rig.foreground->current = std::nullopt;
    auto s = run(rig, {step("x - Notepad"), step("y - Notepad")});
    EXPECT_EQ(after(rig.trace.entries(), "status Step 1/2: Opening Notepad..."),
              V({"status Step 1/2: Opening Notepad...", "windows", "ocr",
                 "status Waiting for Notepad \u2014 please open it manually"}) +
                  V(30, "sleep 500") + V({"error Could not open Notepad. Replay stopped."}));
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.error, "Could not open Notepad. Replay stopped.");
    EXPECT_EQ(s.current_action, "Waiting for Notepad \u2014 please open it manually");
    EXPECT_EQ(s.current_step, 1u);
    // The countdown's 3000 ms plus thirty manual checks of 500 ms: 3000 + 30 * 500 = 18000.
    EXPECT_EQ(rig.clock->now_ms(), 3000u + 15000u);
}

// ---- actions -------------------------------------------------------------------------------

Rig& in_front(Rig& rig) {
    // Putting Notepad in front skips the bring-up, so the action's trace starts right after its
    // status line.
    rig.foreground->current = "Untitled - Notepad";
    return rig;
}

// Returns what follows the action's status line, without the status line itself and without a
// trailing completion line.
V action_trace(Rig& rig, const std::string& action_status) {
    auto t = after(rig.trace.entries(), action_status);
    if (!t.empty()) t.erase(t.begin());
    if (!t.empty() && t.back() == "status Replay complete! \u2713") t.pop_back();
    return t;
}

TEST(ScrollAction, ZeroScrollsOnceAndEachCountIsOneWheelEvent) {
    // A count of 0 still gives one wheel event; otherwise there is one event per count, each
    // followed by a 100 ms sleep. The step's 5000 ms adds no further wait.
    for (auto [count, events] : std::vector<std::pair<std::uint32_t, int>>{{0, 1}, {1, 1}, {4, 4}}) {
        Rig rig;
        auto s = step("Untitled - Notepad", "scroll", 5000);
        s.scroll_count = count;
        run(in_front(rig), {s});
        V expected;
        for (int i = 0; i < events; ++i) expected.insert(expected.end(), {"wheel", "sleep 100"});
        EXPECT_EQ(action_trace(rig, "status Step 1/1: scroll in Notepad"), expected) << count;
    }
}

TEST(OtherActions, WaitTheirDurationWithinBounds) {
    struct Case {
        std::string action;
        std::uint64_t duration;
        std::string wait;
    };
    // The wait is the duration clamped to 200..1500 ms: 100 gives 200, 5000 gives 1500, and 700
    // stays 700. The action name is matched regardless of case, and an empty action with 0 ms also
    // waits 200.
    for (const Case& c : {Case{"read", 100, "sleep 200"}, Case{"read", 5000, "sleep 1500"}, Case{"read", 700, "sleep 700"},
                          Case{"Read", 100, "sleep 200"}, Case{"", 0, "sleep 200"}}) {
        Rig rig;
        run(in_front(rig), {step("Untitled - Notepad", c.action, c.duration)});
        EXPECT_EQ(action_trace(rig, "status Step 1/1: " + c.action + " in Notepad"), V({c.wait})) << c.action;
    }
}

// A single left click step with the given labels, recorded point and duration.
BehaviorStep click(std::vector<std::string> labels, std::optional<double> x, std::optional<double> y,
                   std::uint64_t duration = 100) {
    auto s = step("Untitled - Notepad", "click", duration);
    s.click_count = 1;
    s.click_labels = std::move(labels);
    s.click_x = x;
    s.click_y = y;
    return s;
}

// A Notepad click rule whose target may be reset to test a rule without one.
learning::BrainRule rule(std::string target, float confidence = 0.8f) {
    learning::BrainRule r;
    r.trigger_app = "Notepad";
    r.action_type = "click";
    r.action_target = std::move(target);
    r.confidence = confidence;
    return r;
}

// A named element with its left, top, right and bottom edges.
platform::NamedElement element(std::string name, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    return {std::move(name), {l, t, r, b}};
}

// Clicking the Save element spanning (10,10)-(30,20) lands at its centre, ((10+30)/2, (10+20)/2) =
// (20, 15). This uses the 100 ms move sleep; the recorded-point fallback uses 150.
const V kClickAt20_15 = {"move 20,15", "sleep 100", "down L", "sleep 50", "up L"};

TEST(ClickAction, WithoutServerOrRulesTheFallbackClicksTheRecordedPoint) {
    Rig rig;
    // The lookup finds neither the step's label Save nor, with no rules, anything else. The click
    // falls back to the recorded (300, 200) and is counted neither as success nor failure.
    rig.tree->holds("untitled - notepad", {element("Untitled - Notepad", 0, 0, 99, 99), element("Open", 1, 1, 2, 2)});
    run(in_front(rig), {click({"Save"}, 300, 200)});
    EXPECT_EQ(action_trace(rig, "status Step 1/1: click in Notepad"),
              V({"ocr", "a11y notepad 7 8", "diag Accessibility missed 'Save', using saved coordinates (300, 200)",
                 "move 300,200", "sleep 150", "down L", "sleep 50", "up L", "sleep 300"}));
}

TEST(ClickAction, TheBestRulesTargetIsClickedAndCountedAsASuccess) {
    Rig rig;
    rig.tree->holds("notepad", {element("Save", 10, 10, 30, 20)});
    // The rule at 0.29 confidence is passed over and the 0.8 rule's target Save is clicked, though
    // the step's own label is Open.
    rig.brain->knowledge.rules = {rule("Open", 0.29f), rule("Save")};
    run(in_front(rig), {click({"Open"}, 300, 200)});
    // A rule click that the lookup finds is recorded as a success for that application and target.
    EXPECT_EQ(action_trace(rig, "status Step 1/1: click in Notepad"),
              V({"ocr", "status Brain: clicking 'Save' in Notepad", "a11y notepad 7 8",
                 "diag Accessibility found 'Save' at (20, 15)"}) +
                  kClickAt20_15 + V({"success Notepad/Save", "sleep 300"}));
}

TEST(ClickAction, AFailedRuleClickIsCountedAndTheFallbackFollows) {
    Rig rig;
    // Only a "Notepad" element exists, so the rule's target Save is not found.
    rig.tree->holds("notepad", {element("Notepad", 0, 0, 9, 9)});
    rig.brain->knowledge.rules = {rule("Save")};
    // With no recorded point, the fallback reports (0, 0), records a failure and injects no click.
    run(in_front(rig), {click({}, std::nullopt, std::nullopt)});
    EXPECT_EQ(action_trace(rig, "status Step 1/1: click in Notepad"),
              V({"ocr", "status Brain: clicking 'Save' in Notepad", "a11y notepad 7 8",
                 "diag Accessibility missed 'Save', using saved coordinates (0, 0)", "failure Notepad/Save",
                 "sleep 300"}));
}

TEST(ClickAction, ARuleWithoutTargetLeavesTheClickToTheFallback) {
    Rig rig;
    auto r = rule("x");
    // A rule with no target produces no Brain status and no lookup; the step's recorded point is
    // clicked directly.
    r.action_target.reset();
    rig.brain->knowledge.rules = {r};
    run(in_front(rig), {click({}, 40, 50)});
    EXPECT_EQ(action_trace(rig, "status Step 1/1: click in Notepad"),
              V({"ocr", "move 40,50", "sleep 150", "down L", "sleep 50", "up L", "sleep 300"}));
}

class ModelClick : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = temp_.path();
        rig.ports.frame_folder = folder_;
        // A 64 by 36 RGBA frame with a complete buffer, so it can be saved as the JPEG the vision
        // model describes.
        rig.screens->image = platform::RgbaImage{64, 36, std::vector<std::uint8_t>(64 * 36 * 4, 200)};
        rig.advisor->vision = "moondream";
        rig.advisor->text = "phi4-mini";
        // 99 ASCII bytes, then a two-byte character across the 100-byte cut.
        rig.advisor->description = std::string(99, 'd') + "\u00e9 and more";
        in_front(rig);
    }
    pv::test::TempDir temp_;
    // The description is cut to at most 100 bytes without splitting a character. Here that leaves
    // only the 99 'd's, because the two-byte character straddles the cut.
    const std::string vision_line = "diag Vision context: " + std::string(99, 'd');
    Rig rig;
    std::filesystem::path folder_;
};

TEST_F(ModelClick, AnAnswerLeadsToAClickOnTheStepsOwnLabel) {
    rig.advisor->answer = "Click the blue button at the top right";
    rig.tree->holds("notepad", {element("Save", 10, 10, 30, 20), element("Open", 0, 0, 4, 4)});
    // A rule for Open exists, but after the advised click on Save succeeds no rule is tried.
    rig.brain->knowledge.rules = {rule("Open")};
    // The goal "Writing" appears as the first part of the advice line, before the application and
    // the label.
    run(rig, {click({"Save", "Open"}, 300, 200)}, "Writing");
    EXPECT_EQ(action_trace(rig, "status Step 1/1: click in Notepad"),
              V({"ocr", "describe pv_replay_frame.jpg with moondream", vision_line,
                 "advice Writing/Notepad/Save with phi4-mini", "diag AI reasoning: Click the blue button at the top right",
                 "a11y notepad 7 8", "diag Accessibility found 'Save' at (20, 15)"}) +
                  kClickAt20_15 + V({"success Notepad/Save", "status AI + clicking 'Save' in Notepad", "sleep 300"}));
    // The frame is written into the frame folder under a fixed name, and the file is still there
    // after the replay.
    EXPECT_EQ(rig.advisor->described_image, folder_ / "pv_replay_frame.jpg");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "pv_replay_frame.jpg"));
}

TEST_F(ModelClick, AFailedAdvisedClickIsCountedThenTheRuleIsTried) {
    rig.advisor->answer = "Not visible";
    rig.tree->holds("notepad", {element("Open", 10, 10, 30, 20)});
    rig.brain->knowledge.rules = {rule("Open")};
    run(rig, {click({"Save"}, std::nullopt, std::nullopt)});
    // A failed advised click counts as a failure for Save, then the rule's Open is clicked and
    // counted as a success.
    EXPECT_EQ(action_trace(rig, "diag AI reasoning: Not visible"),
              V({"a11y notepad 7 8", "diag Accessibility missed 'Save', using saved coordinates (0, 0)",
                 "failure Notepad/Save", "status Brain: clicking 'Open' in Notepad", "a11y notepad 7 8",
                 "diag Accessibility found 'Open' at (20, 15)"}) +
                  kClickAt20_15 + V({"success Notepad/Open", "sleep 300"}));
}

TEST_F(ModelClick, WithoutAnAnswerOnlyTheDescriptionIsShown) {
    rig.brain->knowledge.rules = {rule("Save")};
    rig.tree->holds("notepad", {element("Save", 10, 10, 30, 20)});
    run(rig, {click({"Save"}, 1, 1)});
    auto t = action_trace(rig, "status Step 1/1: click in Notepad");
    // Advice is asked even with no goal (the goal part is empty), but with no answer no reasoning
    // line follows. The rule takes over next.
    EXPECT_EQ(V(t.begin(), t.begin() + 5), V({"ocr", "describe pv_replay_frame.jpg with moondream", vision_line,
                                              "advice /Notepad/Save with phi4-mini",
                                              "status Brain: clicking 'Save' in Notepad"}));
    EXPECT_TRUE(rig.trace.with_prefix("diag AI reasoning").empty());
}

TEST_F(ModelClick, NoTextModelOrNoLabelMeansNoQuestion) {
    rig.advisor->answer = "anything";
    rig.advisor->text.reset();
    run(rig, {click({"Save"}, 1, 1)});
    EXPECT_TRUE(rig.trace.with_prefix("advice").empty());
    rig.advisor->text = "phi4-mini";
    rig.trace.clear();
    // A step with no label gets no advice question, although the frame is still described once.
    run(rig, {click({}, 1, 1)});
    EXPECT_TRUE(rig.trace.with_prefix("advice").empty());
    EXPECT_EQ(rig.trace.with_prefix("diag Vision").size(), 1u);
}

TEST_F(ModelClick, WithoutAFrameThereIsNoDescriptionAndNoQuestion) {
    rig.advisor->answer = "anything";
    for (auto breakage : {0, 1, 2}) {
        rig.trace.clear();
        rig.screens->image = platform::RgbaImage{64, 36, std::vector<std::uint8_t>(64 * 36 * 4, 200)};
        rig.ports.frame_folder = folder_;
        if (breakage == 0) rig.screens->image.reset();
        // A pixel buffer one byte shorter than 64 * 36 * 4 counts as no frame, the same as no
        // image or an empty frame folder.
        if (breakage == 1) rig.screens->image->pixels.resize(64 * 36 * 4 - 1);  // short buffer
        if (breakage == 2) rig.ports.frame_folder.clear();
        run(rig, {click({"Save"}, 1, 1)});
        EXPECT_TRUE(rig.trace.with_prefix("describe").empty()) << breakage;
        EXPECT_TRUE(rig.trace.with_prefix("diag Vision").empty()) << breakage;
        EXPECT_TRUE(rig.trace.with_prefix("advice").empty()) << breakage;
    }
}

TEST(ClickAction, WithoutAModelServerThereAreNoModelLines) {
    Rig rig;
    rig.advisor->description = "never asked";
    rig.advisor->answer = "never asked";
    // The default rig has no vision model, so nothing is described and nothing is asked.
    rig.advisor->text = "phi4-mini";  // a text model alone asks nothing
    run(in_front(rig), {click({"Save"}, 1, 1)});
    EXPECT_TRUE(rig.trace.with_prefix("diag Vision").empty());
    EXPECT_TRUE(rig.trace.with_prefix("diag AI").empty());
    EXPECT_TRUE(rig.trace.with_prefix("describe").empty());
}

TEST(ClickAction, AMiddleClickNeedsBothCoordinatesAboveZero) {
    Rig rig;
    auto s = click({}, 300, 200);
    s.middle_click_count = 1;
    run(in_front(rig), {s});
    auto t = action_trace(rig, "status Step 1/1: click in Notepad");
    // The middle click comes first, at the recorded point with a 100 ms sleep, and only then does
    // the normal click path begin with "ocr".
    EXPECT_EQ(V(t.begin(), t.begin() + 6), V({"move 300,200", "sleep 100", "down M", "sleep 50", "up M", "ocr"}));
    // A zero or negative coordinate on either axis suppresses the middle click whatever its count.
    for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 200}, {300, 0}, {-5, 200}}) {
        Rig other;
        auto m = click({}, x, y);
        m.middle_click_count = 3;
        run(in_front(other), {m});
        EXPECT_EQ(other.trace.count("down M"), 0u) << x << "," << y;
    }
}

TEST(ClickAction, EndsWithItsDurationWithinBounds) {
    // The final wait is the duration clamped to 300..2000 ms: 100 gives 300, 5000 gives 2000, and
    // 1234 stays 1234.
    for (auto [duration, wait] :
         std::vector<std::pair<std::uint64_t, std::string>>{{100, "sleep 300"}, {5000, "sleep 2000"}, {1234, "sleep 1234"}}) {
        Rig rig;
        run(in_front(rig), {click({}, std::nullopt, std::nullopt, duration)});
        EXPECT_EQ(action_trace(rig, "status Step 1/1: click in Notepad"), V({"ocr", wait})) << duration;
    }
}

// ---- typing ---------------------------------------------------------------------------------

BehaviorStep typing(std::optional<std::string> text, std::string title = "Untitled - Notepad") {
    // A "type" step with optional text, in Notepad unless another title is given.
    auto s = step(std::move(title), "type", 100);
    s.typed_text = std::move(text);
    return s;
}

// A 200 ms pause, then Ctrl down, V down, V up, Ctrl up, with 50 ms between each event.
const V kPaste = {"sleep 200", "key Ctrl down", "sleep 50", "key V down", "sleep 50", "key V up", "sleep 50",
                  "key Ctrl up"};

TEST(TypeAction, PastesTheTextExactlyAndWaits) {
    // Curly quotes, an accented letter and a four-byte emoji must reach the clipboard byte for
    // byte.
    const std::string text = "it's \u2018q\u2019 \u00e9 \U0001F600";
    Rig rig;
    run(in_front(rig), {typing(text)});
    // With nothing held before, the clipboard is put back as having no owner after a 500 ms wait.
    EXPECT_EQ(action_trace(rig, "status Step 1/1: type in Notepad"),
              V({"status Typing: " + text, "clipboard read", "clipboard " + text}) + kPaste +
                  V({"sleep 500", "clipboard back (no owner)"}));
}

// Without text the step reads and sets no clipboard and presses nothing; it only waits 500 ms.
TEST(TypeAction, WithoutTextItOnlyWaits) {
    Rig rig;
    run(in_front(rig), {typing(std::nullopt)});
    EXPECT_EQ(action_trace(rig, "status Step 1/1: type in Notepad"), V({"sleep 500"}));
}

TEST(TypeAction, TheStatusShowsTheFirstThirtyBytesCutAtAWholeCharacter) {
    struct Case {
        std::string text, shown;
    };
    // The status shows at most 30 bytes. 29 'b' + "é" is 31 bytes, so the two-byte character is
    // dropped whole. 28 'c' + "é" is exactly 30 bytes and is shown in full.
    for (const Case& c : {Case{std::string(40, 'a'), std::string(30, 'a')},
                          Case{std::string(29, 'b') + "\u00e9", std::string(29, 'b')},
                          Case{std::string(28, 'c') + "\u00e9", std::string(28, 'c') + "\u00e9"},
                          Case{"", ""}}) {
        Rig rig;
        run(in_front(rig), {typing(c.text)});
        EXPECT_EQ(rig.trace.with_prefix("status Typing:"), V({"status Typing: " + c.shown}));
        EXPECT_EQ(rig.trace.with_prefix("clipboard"), V({"clipboard read", "clipboard " + c.text, "clipboard back (no owner)"}));
    }
}

TEST(TypeAction, ASearchLikeTitleGetsAReturnAfterThePaste) {
    // "Google - Chrome" and titles containing "search" in any case ("Research" included) get a
    // Return 200 ms after the paste; Notepad does not.
    for (auto [title, enter] : std::vector<std::pair<std::string, bool>>{{"Google - Chrome", true},
                                                                         {"Web SEARCH - Firefox", true},
                                                                         {"Research notes - Writer", true},
                                                                         {"Untitled - Notepad", false}}) {
        Rig rig;
        rig.foreground->current = title;
        run(rig, {typing("q", title)});
        auto t = after(rig.trace.entries(), "key Ctrl up");
        // Drops the final completion line so that only the typing tail is compared.
        t.pop_back();  // completion
        V expected = enter ? V({"key Ctrl up", "sleep 200", "key Return down", "sleep 50", "key Return up", "sleep 500",
                                "clipboard back (no owner)"})
                           : V({"key Ctrl up", "sleep 500", "clipboard back (no owner)"});
        EXPECT_EQ(t, expected) << title;
    }
}

TEST(TypeAction, VariablesAreReplacedBeforeThePaste) {
    Rig rig;
    // Every occurrence of "{name}" is replaced; the empty key is ignored rather than inserted
    // between characters.
    run(in_front(rig), {typing("Dear {name}, {name}{day}")}, "", {{"{name}", "Ada"}, {"{day}", "Monday"}, {"", "x"}});
    EXPECT_EQ(rig.trace.with_prefix("clipboard"), V({"clipboard read", "clipboard Dear Ada, AdaMonday", "clipboard back (no owner)"}));
}

TEST(TypeAction, AClipboardThatCannotBeSetTypesNothingPressesNoReturnAndSaysWhy) {
    Rig rig;
    rig.foreground->current = "Web Search - Browser";
    rig.clipboard->works = false;
    auto s = run(rig, {typing("gamma", "Web Search - Browser")});
    // Setting the clipboard fails, so no keys are pressed, not even the Return this search-like
    // title would get. A diagnostic names the reason and the step still waits 500 ms.
    EXPECT_EQ(action_trace(rig, "status Step 1/1: type in Browser"),
              V({"status Typing: gamma", "clipboard read", "clipboard gamma (failed)",
                 "diag Nothing was typed: clipboard refused", "sleep 500"}));
    EXPECT_FALSE(s.running);
}

TEST(TypeAction, TheUsersEarlierClipboardTextComesBackAfterThePaste) {
    Rig rig;
    rig.clipboard->held = text_clipboard("the user's own \u00e9");
    run(in_front(rig), {typing("gamma")});
    // The user's earlier text, with its two-byte character, is put back under its text format
    // after the paste.
    EXPECT_EQ(action_trace(rig, "status Step 1/1: type in Notepad"),
              V({"status Typing: gamma", "clipboard read", "clipboard gamma"}) + kPaste +
                  V({"sleep 500", "clipboard back UTF8_STRING=the user's own \u00e9"}));
    EXPECT_EQ(rig.clipboard->held, text_clipboard("the user's own \u00e9"));
}

// What could not be read whole could not be put back: pasting over it would lose it.
TEST(TypeAction, AnUnreadableEarlierClipboardIsLeftAloneWithADiagnostic) {
    Rig rig;
    rig.foreground->current = "Web Search - Browser";
    rig.clipboard->held = text_clipboard("unseen");
    rig.clipboard->readable = false;
    run(rig, {typing("gamma", "Web Search - Browser")});
    // The clipboard is read but never written, so its contents stay as they were and nothing is
    // pressed.
    EXPECT_EQ(rig.trace.with_prefix("clipboard"), V({"clipboard read"}));
    EXPECT_EQ(rig.clipboard->held, text_clipboard("unseen"));
    EXPECT_TRUE(rig.trace.with_prefix("key").empty());
    EXPECT_EQ(rig.trace.with_prefix("diag"),
              V({"diag Nothing was typed: clipboard unreadable; what it holds is left there"}));
}

TEST(ApplyVariables, LeftToRightWithoutOverlapEachOnTheEarlierResult) {
    // "aaa" with "aa" becomes "xa": matches are taken left to right and do not overlap.
    EXPECT_EQ(apply_variables("aaa", {{"aa", "x"}}).value(), "xa");
    // Substitutions run in key order, each on the result of the last: "ab" becomes "bb" after a,
    // then "cc" after b.
    EXPECT_EQ(apply_variables("ab", {{"a", "b"}, {"b", "c"}}).value(), "cc");
    // "a" finds nothing in "b", then b turns it into "a"; the second rule does not undo the first.
    EXPECT_EQ(apply_variables("b", {{"a", "b"}, {"b", "a"}}).value(), "a");
    EXPECT_EQ(apply_variables("abc", {{"", "!"}}).value(), "abc");
}

TEST(ApplyVariables, TheTextMayReachTheLimitButNotPassIt) {
    // The limit is inclusive: "xyzb" is exactly 4 bytes and passes, while "xyzwb" at 5 bytes
    // fails.
    EXPECT_EQ(apply_variables("ab", {{"a", "xyz"}}, 4).value(), "xyzb");
    EXPECT_FALSE(apply_variables("ab", {{"a", "xyzw"}}, 4));
    // A text already longer than the limit fails even with no variables.
    EXPECT_FALSE(apply_variables("abcde", {}, 4));
    EXPECT_FALSE(apply_variables("aab", {{"b", "q"}, {"a", "xx"}}, 4));
}

// Ten variables each making ten of the next: 10^10 bytes if nothing stopped it.
std::map<std::string, std::string> chained_variables() {
    std::map<std::string, std::string> vars;
    // Maps 'a' to ten 'b's, 'b' to ten 'c's and so on up to 'j'.
    for (char c = 'a'; c < 'a' + 10; ++c) vars[std::string(1, c)] = std::string(10, static_cast<char>(c + 1));
    return vars;
}

TEST(TypeAction, ATextGrowingPastTheLimitEndsTheReplayWithAnError) {
    struct Case {
        const char* what;
        std::string text;
        std::map<std::string, std::string> variables;
    };
    // Both cases grow past the limit: 100000 'a's each replaced by 100000 bytes, and the chain
    // starting at "a" reaches 10^6 bytes after f and 10^7 after g.
    for (const Case& c : {Case{"wide", std::string(100000, 'a'), {{"a", std::string(100000, 'x')}}},
                          Case{"chained", "a", chained_variables()}}) {
        Rig rig;
        rig.foreground->current = "Untitled - Notepad";
        auto s = run(rig, {typing(c.text), typing("next")}, "", c.variables);
        EXPECT_FALSE(s.running) << c.what;
        ASSERT_TRUE(s.error) << c.what;
        // 1048576 bytes is 2^20. The error appears as the status error and as the single
        // diagnostic line.
        const std::string error =
            "Replay failed: the text to type grows past 1048576 bytes once its variables are filled in. Replay stopped.";
        EXPECT_EQ(*s.error, error) << c.what;
        EXPECT_EQ(rig.trace.with_prefix("diag"), V({"diag " + error})) << c.what;
        // The check comes before anything is shown or touched: no clipboard, no keys and no typing
        // status. The second step never runs.
        EXPECT_TRUE(rig.trace.with_prefix("clipboard").empty()) << c.what;
        EXPECT_TRUE(rig.trace.with_prefix("key").empty()) << c.what;
        EXPECT_TRUE(rig.trace.with_prefix("status Typing").empty()) << c.what;
    }
}

// A port that throws, as an allocation or a library can.
class ThrowingOcr final : public ScreenTextReader {
public:
    // Both recogniser calls throw, so any click step that reads screen text fails at once.
    std::vector<ai::ScreenLabel> ocr_screen() override { throw std::runtime_error("the recogniser broke"); }
    std::vector<ai::RecognizedText> ocr_region(const platform::ElementRect&) override {
        throw std::runtime_error("the recogniser broke");
    }
};

TEST(RunReplay, AnExceptionInsideEndsTheReplayWithAnErrorInsteadOfTheProcess) {
    Rig rig;
    rig.foreground->current = "Untitled - Notepad";
    rig.ports.screen_text = std::make_shared<ThrowingOcr>();
    // The first step is a click, which reads the screen and so throws. The read step after it must
    // not run.
    auto s = run(rig, {click({"Save"}, 5, 5), step("Untitled - Notepad")});
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.error, "Replay failed: the recogniser broke. Replay stopped.");
    // The error is reported at the step that threw, and no mouse move is injected before the
    // throw.
    EXPECT_EQ(s.current_step, 1u);
    EXPECT_TRUE(rig.trace.with_prefix("move").empty());
}

}  // namespace
}  // namespace pv::test
