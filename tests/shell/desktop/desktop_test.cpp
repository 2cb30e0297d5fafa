// The shell on a real desktop (Xvfb with openbox): the program's windows, the page bridge in
// the real web views, and the window commands seen from the window manager.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include "../child_process.hpp"
#include "desktop_rig.hpp"
#include "ai/archive_fixture.hpp"
#include "ai/model_client.hpp"
#include "ai/model_server_stand_in.hpp"
#include "ai/model_setup.hpp"
#include "ai/server_archive.hpp"
#include "common/runtime.hpp"
#include "core/app_state.hpp"
#include "common/files.hpp"
#include "core/data_dir.hpp"
#include "platform/linux/program_runner_posix.hpp"
#include "platform/linux/secret_protector_sodium.hpp"
#include "platform/secret_protector.hpp"
#include "shell/main_thread.hpp"
#include "shell/run.hpp"
#include "shell/shell.hpp"

namespace pv::test {
namespace {

using shell::program_setup;
using shell::Shell;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::have_display;
// Called first in every test body to require an X display. The message names what was missing.
#define NEED_DISPLAY() PV_REQUIRE_RIG(have_display(), "no DISPLAY")

// X tools take window ids in hex with a 0x prefix. For example, 4194305 becomes 0x400001.
std::string hex_id(unsigned long id) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", id);
    return buf;
}

// Raw xprop output for one property. Callers search it as text, so an error message from xprop
// simply gives no match.
std::string xprop(unsigned long id, const char* prop) {
    return test::run_child({"xprop", "-id", hex_id(id), prop}).output;
}

// xwininfo reports IsViewable only when the window and all its ancestors are mapped. Any other map
// state counts as not mapped here.
bool mapped(unsigned long id) {
    return test::run_child({"xwininfo", "-id", hex_id(id)}).output.find("Map State: IsViewable") != std::string::npos;
}

// Screenshots go to PV_ARTEFACT_DIR when it is set, and otherwise to the system temp folder.
std::string artefact_dir() {
    const char* d = std::getenv("PV_ARTEFACT_DIR");
    return d ? d : fs::temp_directory_path().string();
}

// The program's own top-level windows: those of the process that carry a window type (GTK's
// client-leader window carries none).
std::vector<unsigned long> toplevels_of(pid_t pid) {
    // xdotool prints one decimal id per line. Empty lines and lines holding anything but digits
    // are skipped, so stoul only ever sees digits.
    std::vector<unsigned long> out;
    auto found = test::run_child({"xdotool", "search", "--pid", std::to_string(pid)});
    std::size_t pos = 0;
    const std::string& text = found.output;
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) continue;
        unsigned long id = std::stoul(line);
        // Only windows whose type list includes NORMAL are kept.
        if (xprop(id, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_NORMAL") != std::string::npos) out.push_back(id);
    }
    return out;
}

// Polls every 50 ms and checks once more after the limit, so a condition that becomes true during
// the last sleep still counts.
template <class F>
bool wait_for(F cond, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return cond();
}

fs::path temp_home(const char* tag) {
    // The tag plus this process id keeps concurrent test processes apart. Any folder already at
    // that path is wiped first so each run starts empty.
    auto dir = fs::temp_directory_path() / (std::string("pv-desktop-") + tag + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// ---- the real program --------------------------------------------------------------------------

// Starts the program with its own home folder; `environment` runs in the child before the start.
pid_t start_program(const char* program, const fs::path& home, void (*environment)(const fs::path& home)) {
    // In the child only. With the XDG variables unset, their defaults fall back under the new
    // HOME, so everything lands in the fresh folder. The optional hook runs last so it can
    // override these.
    pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CACHE_HOME");
        unsetenv("XDG_CONFIG_HOME");
        if (environment) environment(home);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits up to 30 s for two NORMAL-typed windows of the child. It tells main from recorder by
// title, checks sizes, overlay hints and thread names, then closes main the way a user would and
// expects a clean exit code 0.
TEST(Program, StartsWithTwoWindowsAndEndsWithTheLoopsCodeWhenMainCloses) {
    NEED_DISPLAY();
    // Path of the built program under test, from the environment.
    const char* program = std::getenv("PV_PROGRAM");
    ASSERT_TRUE(program) << "PV_PROGRAM names the program under test";
    auto home = temp_home("program");
    pid_t pid = start_program(program, home, nullptr);
    std::vector<unsigned long> windows;
    ASSERT_TRUE(wait_for(
        [&] {
            windows = toplevels_of(pid);
            return windows.size() >= 2;
        },
        30s));
    std::this_thread::sleep_for(500ms);  // a third window, were there one, would show by now
    windows = toplevels_of(pid);
    ASSERT_EQ(windows.size(), 2u);
    unsigned long main = 0, recorder = 0;
    for (auto id : windows) {
        // With exactly two windows asserted above, any window not carrying the program's title is
        // the recorder.
        if (xprop(id, "WM_NAME").find("\"Parvolin\"") != std::string::npos) main = id;
        else recorder = id;
    }
    ASSERT_NE(main, 0u);
    ASSERT_NE(recorder, 0u);
    // Main must come up mapped, while the recorder overlay exists but stays unmapped until asked
    // for.
    EXPECT_TRUE(wait_for([&] { return mapped(main); }, 10s));
    EXPECT_FALSE(mapped(recorder));
    auto geometry = test::run_child({"xwininfo", "-id", hex_id(main)}).output;
    EXPECT_NE(geometry.find("Width: 1000"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Height: 720"), std::string::npos) << geometry;
    auto rec_geometry = test::run_child({"xwininfo", "-id", hex_id(recorder)}).output;
    EXPECT_NE(rec_geometry.find("Width: 220"), std::string::npos) << rec_geometry;
    EXPECT_NE(rec_geometry.find("Height: 56"), std::string::npos) << rec_geometry;
    // No frame for the overlay: Motif hints with decorations off.
    EXPECT_NE(xprop(recorder, "_MOTIF_WM_HINTS").find("0x2, 0x0"), std::string::npos);
    // The recorder threads run under their names.
    std::string comms;
    // Each thread's comm file holds its name. Joining them lets one find() per expected name work.
    for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        comms += read_file(t.path() / "comm").value_or("");
    EXPECT_NE(comms.find("window-tracker"), std::string::npos);
    EXPECT_NE(comms.find("input-listener"), std::string::npos);

    // Close "main" as a user would; the window manager asks the program to close it.
    test::run_child({"xdotool", "windowactivate", "--sync", std::to_string(main)});
    test::run_child({"xdotool", "key", "alt+F4"});
    int status = 0;
    // waitpid with WNOHANG returns the pid once the child has ended and fills status. The kill
    // after a timeout keeps a stuck program from outliving the test.
    bool ended = wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20s);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the program did not end when its main window closed";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fs::remove_all(home);
}

// A Wayland session asks GTK for its Wayland backend; the program still opens its windows on X11
// (the desktop's X11 compatibility), where recording and the overlay work.
TEST(Program, OpensItsWindowsOnX11WhenTheSessionAsksForWayland) {
    NEED_DISPLAY();
    const char* program = std::getenv("PV_PROGRAM");
    ASSERT_TRUE(program) << "PV_PROGRAM names the program under test";
    auto home = temp_home("wayland");
    // The lambda captures nothing, so it converts to the plain function pointer start_program
    // takes. It sends GTK to a Wayland socket name that does not exist, with the runtime folder
    // set to the temp home.
    pid_t pid = start_program(program, home, [](const fs::path& h) {
        setenv("GDK_BACKEND", "wayland", 1);
        setenv("WAYLAND_DISPLAY", "pv-no-such-compositor", 1);
        setenv("XDG_RUNTIME_DIR", h.c_str(), 1);
    });
    int status = 0;
    // Stops waiting early if the child exits. A child that has exited fails the second check,
    // which asks again for a live process with two windows.
    bool windows = wait_for([&] { return toplevels_of(pid).size() >= 2 || waitpid(pid, &status, WNOHANG) == pid; }, 30s);
    bool running = kill(pid, 0) == 0 && toplevels_of(pid).size() >= 2;
    // The program is always killed at the end, because its windows were all this test needed.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(windows && running) << "the program did not open its windows";
    fs::remove_all(home);
}

// ---- the shell with its real pages, driven from inside -------------------------------------------

class ShellOnDesktop : public ::testing::Test {
protected:
    // Builds one shell for the whole suite. It sets up a temp HOME with data and cache folders
    // under it, makes this thread the owner of the default main context, and creates the objects
    // the shell refers to. It then opens both windows and waits until each page has its bridge
    // object and has finished loading. Without a display it returns early.
    static void SetUpTestSuite() {
        if (!have_display()) return;
        home_ = temp_home("shell");
        setenv("HOME", home_.c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ / ".local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home_ / ".cache").c_str(), 1);
        // Acquiring the default context makes this thread its owner, so the tests'
        // g_main_context_iteration calls dispatch its sources here.
        g_main_context_acquire(g_main_context_default());
        // Held through static pointers so that every test of the suite shares the same state,
        // runtime, desktop and shell.
        state_ = new core::AppState();
        runtime_ = new Runtime();
        desktop_ = new core::Desktop();
        desktop_->data = core::DataDir{home_, std::nullopt, home_ / ".local/share"};
        auto built = Shell::build(program_setup(*state_, *desktop_, *runtime_));
        ASSERT_TRUE(built) << built.error();
        // release() moves the built shell out of its owner into the raw static pointer, so it
        // stays alive across tests.
        shell_ = std::move(built).value().release();
        auto made = shell_->create_windows();
        ASSERT_TRUE(made) << made.error();
        // Both pages have loaded once their bridge answers.
        for (const char* label : {"main", "recorder"}) {
            ASSERT_TRUE(pump_until(
                [&] {
                    // eval returns JSON, so a finished page gives the quoted string "complete". A
                    // page without the bridge object gives false.
                    auto r = eval(label, "return typeof window.__PV_SHELL__ === 'object' && document.readyState;");
                    return r && *r == "\"complete\"";
                },
                30s))
                << label << " did not load";
        }
    }

    // Runs the main loop until the condition holds or the time is up.
    static bool pump_until(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
        // Each pass dispatches every ready event without blocking, then tests the condition, then
        // sleeps 10 ms. The final check after the deadline works as in wait_for.
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            if (cond()) return true;
            g_usleep(10000);
        }
        return cond();
    }

    // The JSON of an async function body's result in a window's page.
    static Result<std::string> eval(const std::string& label, const std::string& body,
                                    const std::map<std::string, std::string>& args = {}) {
        std::optional<Result<std::string>> out;
        // The callback is dispatched from the main loop. The loop is therefore pumped here until
        // the callback has set out or 20 s have passed.
        shell_->evaluate(label, body, args, [&](Result<std::string> r) { out = std::move(r); });
        auto end = std::chrono::steady_clock::now() + 20s;
        while (!out && std::chrono::steady_clock::now() < end) {
            // Sleeps 5 ms only when no event was ready, so pending web view work is dispatched
            // without delay.
            if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
        }
        if (!out) return Error{"the script did not finish"};
        return *out;
    }

    static void pump_for(std::chrono::milliseconds d) {
        // A condition that never holds makes pump_until run the loop for the whole time.
        pump_until([] { return false; }, d);
    }

    static fs::path home_;
    static core::AppState* state_;
    static Runtime* runtime_;
    static core::Desktop* desktop_;
    static Shell* shell_;
};
// Definitions of the static members that the class only declares.
fs::path ShellOnDesktop::home_;
core::AppState* ShellOnDesktop::state_;
Runtime* ShellOnDesktop::runtime_;
core::Desktop* ShellOnDesktop::desktop_;
Shell* ShellOnDesktop::shell_;

TEST_F(ShellOnDesktop, PagesCallCommandsWithTheKeyAndNothingWithoutIt) {
    NEED_DISPLAY();
    struct Case {
        const char* window;
        const char* body;
        std::string expected;
    };
    // Each reply is itself a JSON string that eval encodes again, so expected values are quoted
    // twice. For example, {"ok":false} becomes "{\"ok\":false}". The cases cover a correct call, a
    // wrong command name, missing arguments, a raw post without the key or with a made-up one,
    // per-window refusals and replacing the bridge object.
    const Case cases[] = {
        {"main", "return await window.__PV_SHELL__.invoke('get_processing_status', {});", R"("{\"ok\":false}")"},
        {"recorder", "return await window.__PV_SHELL__.invoke('get_last_pattern_match', {});", R"("{\"ok\":null}")"},
        {"main", "return await window.__PV_SHELL__.invoke('get_Processing_status', {});",
         R"("{\"err\":\"Command get_Processing_status not found\"}")"},
        {"main", "return await window.__PV_SHELL__.invoke('get_frame', {sessionDir: 'x'});",
         R"("{\"err\":\"invalid args `frameIndex` for command `get_frame`: command get_frame missing required key frameIndex\"}")"},
        // Posting straight to the handler, without the key, is refused.
        {"main",
         "return await window.webkit.messageHandlers.pv.postMessage(JSON.stringify({cmd: 'get_processing_status', "
         "args: {}}));",
         R"("{\"err\":\"the request was refused: it does not come from the application's pages\"}")"},
        {"main",
         "return await window.webkit.messageHandlers.pv.postMessage(JSON.stringify({key: 'AAAAAAAAAAAAAAAAAAAA', "
         "cmd: 'load_config', args: {}}));",
         R"("{\"err\":\"the request was refused: it does not come from the application's pages\"}")"},
        {"recorder", "return await window.__PV_SHELL__.invoke('shell:updater.check', {});",
         R"("{\"err\":\"Command shell:updater.check is not allowed in window \\\"recorder\\\"\"}")"},
        {"recorder", "return await window.__PV_SHELL__.invoke('shell:event.listen', {event: 'x', id: 1});",
         R"("{\"err\":\"Command shell:event.listen is not allowed in window \\\"recorder\\\"\"}")"},
        // The default build has no update endpoint: the check finds nothing.
        {"main", "return await window.__PV_SHELL__.invoke('shell:updater.check', {});", R"("{\"ok\":null}")"},
        {"main", "return await window.__PV_SHELL__.invoke('shell:window.start_dragging', {});",
         R"("{\"err\":\"Command shell:window.start_dragging is not allowed in window \\\"main\\\"\"}")"},
        // The shell object cannot be replaced by a page script.
        {"main", "try { window.__PV_SHELL__ = null; } catch (e) {} return typeof window.__PV_SHELL__;", R"("object")"},
    };
    for (const auto& c : cases) {
        auto r = eval(c.window, c.body);
        ASSERT_TRUE(r) << c.body << ": " << r.error();
        EXPECT_EQ(*r, c.expected) << c.window << ": " << c.body;
    }
}

TEST_F(ShellOnDesktop, SchemeServesAssetsAndRefusesUnknownPaths) {
    NEED_DISPLAY();
    // Relative fetch paths resolve against the page's own scheme and host, so both requests reach
    // the shell's asset handler. The 404 body names the path that was asked for.
    auto r = eval("main",
                  "const a = await fetch('/recorder.html?start=1'); const b = await fetch('/nope');"
                  "return [a.status, (await a.text()).length > 0, b.status, await b.text()];");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, R"([200,true,404,"asset not found: /nope"])");
}

TEST_F(ShellOnDesktop, WebStorageIsSharedByBothWindows) {
    NEED_DISPLAY();
    auto own = eval("main", "localStorage.setItem('pv-shell-test', 'shared'); return localStorage.getItem('pv-shell-test');");
    ASSERT_TRUE(own) << own.error();
    ASSERT_EQ(*own, R"("shared")");
    // Starts as an error so the failure message has something to print if the value never arrives.
    Result<std::string> r = Error{""};
    // The other window's process sees the write once the storage process has passed it on.
    EXPECT_TRUE(pump_until(
        [&] {
            r = eval("recorder", "return localStorage.getItem('pv-shell-test');");
            return r && *r == R"("shared")";
        },
        10s))
        << (r ? *r : r.error());
}

TEST_F(ShellOnDesktop, NavigationAwayFromTheAppIsIgnored) {
    NEED_DISPLAY();
    auto home = home_ / "dropped.html";
    ASSERT_TRUE(write_file_atomic(home, "<html><body>dropped</body></html>"));
    ASSERT_TRUE(eval("main", "window.location.href = u; return 1;", {{"u", "file://" + home.string()}}));
    ASSERT_TRUE(eval("main", "window.location.href = 'https://example.invalid/'; return 1;"));
    // Gives both navigations time to take effect, if they were going to, before the address is
    // read.
    pump_for(1s);
    auto r = eval("main", "return window.location.protocol + '//' + window.location.host;");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, R"("parvolin://localhost")");
}

TEST_F(ShellOnDesktop, OverlayCommandsMoveTheWindowsAndStopReachesTheMainPage) {
    NEED_DISPLAY();
    // The X ids of the shell's own windows, so the X tools below look at exactly those.
    unsigned long main = shell_->native_window_id("main");
    unsigned long recorder = shell_->native_window_id("recorder");
    ASSERT_NE(main, 0u);
    ASSERT_NE(recorder, 0u);
    ASSERT_TRUE(pump_until([&] { return mapped(main); }, 10s));
    EXPECT_FALSE(mapped(recorder));

    // Showing the overlay should map it, keep it above other windows and hide main. Each effect is
    // polled because the window manager applies it later.
    auto shown = eval("main", "return await window.__PV_SHELL__.invoke('show_recorder_window', {});");
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_EQ(*shown, R"("{\"ok\":null}")");
    EXPECT_TRUE(pump_until([&] { return mapped(recorder); }, 10s));
    EXPECT_TRUE(pump_until([&] { return xprop(recorder, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE") != std::string::npos; }, 10s))
        << xprop(recorder, "_NET_WM_STATE");
    EXPECT_TRUE(pump_until([&] { return xprop(main, "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") != std::string::npos; }, 10s))
        << xprop(main, "_NET_WM_STATE");
    // Joins the pathname and whether the query is exactly ?start= followed by digits, separated by
    // |. The value is read again below because the overlay may still be loading.
    auto address = eval("recorder", "return window.location.pathname + '|' + /^\\?start=\\d+$/.test(window.location.search);");
    ASSERT_TRUE(pump_until(
        [&] {
            address = eval("recorder", "return window.location.pathname + '|' + /^\\?start=\\d+$/.test(window.location.search);");
            return address && *address == R"("/recorder.html|true")";
        },
        10s))
        << (address ? *address : address.error());
    pump_for(500ms);
    // Captures the whole root window into a file. Exit code 0 means the file was written.
    auto shot = test::run_child({"import", "-window", "root", artefact_dir() + "/desktop-overlay.png"});
    EXPECT_EQ(shot.exit_code, 0) << shot.output;

    // Hiding must unmap the overlay and bring main back mapped, without the HIDDEN state.
    auto hidden = eval("main", "return await window.__PV_SHELL__.invoke('hide_recorder_window', {});");
    ASSERT_TRUE(hidden) << hidden.error();
    EXPECT_TRUE(pump_until([&] { return !mapped(recorder); }, 10s));
    EXPECT_TRUE(pump_until([&] { return xprop(main, "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") == std::string::npos && mapped(main); }, 10s))
        << xprop(main, "_NET_WM_STATE");

    // The main page listens; the overlay's stop button hands the stop to it.
    auto listened = eval("main",
                         "window.__pvEvents = [];"
                         "window.__PV_SHELL__.onEvent((e, p) => window.__pvEvents.push([e, p]));"
                         "return await window.__PV_SHELL__.invoke('shell:event.listen', "
                         "{event: 'stop-recording-from-overlay', id: 4242});");
    ASSERT_TRUE(listened) << listened.error();
    EXPECT_EQ(*listened, R"("{\"ok\":null}")");
    // Kept so the reloaded overlay can be told from the old one by its query.
    auto first_start = eval("recorder", "return window.location.search;");
    ASSERT_TRUE(first_start) << first_start.error();
    ASSERT_TRUE(eval("main", "return await window.__PV_SHELL__.invoke('show_recorder_window', {});"));
    ASSERT_TRUE(pump_until([&] { return mapped(recorder); }, 10s));
    // Showing loads the overlay afresh with its new start time; a script sent while that load is
    // under way would be lost with the old page.
    ASSERT_TRUE(pump_until(
        [&] {
            // Empty until the new page has fully loaded. After that, its query must differ from
            // the first one.
            auto now = eval("recorder", "return document.readyState === 'complete' ? window.location.search : '';");
            return now && *now != "\"\"" && *now != *first_start;
        },
        20s));
    // The overlay is hidden while its call is under way, so its answer is not awaited here.
    auto stopped = eval("recorder",
                        "window.__PV_SHELL__.invoke('stop_recording_from_overlay', {}).then(r => window.__stopReply = r);"
                        "return 1;");
    ASSERT_TRUE(stopped) << stopped.error();
    Result<std::string> events = Error{""};
    EXPECT_TRUE(pump_until(
        [&] {
            // Only the stop events that the main page's listener has pushed. The overlay's call
            // arrives at main as an event with a null payload.
            events = eval("main", "return window.__pvEvents.filter(x => x[0] === 'stop-recording-from-overlay');");
            return events && *events != "[]";
        },
        10s));
    ASSERT_TRUE(events);
    EXPECT_EQ(*events, R"([["stop-recording-from-overlay",null]])");
    EXPECT_TRUE(pump_until([&] { return !mapped(recorder); }, 10s));
    auto shot2 = test::run_child({"import", "-window", "root", artefact_dir() + "/desktop-after-stop.png"});
    EXPECT_EQ(shot2.exit_code, 0) << shot2.output;
    // Still only the two windows of the application.
    auto windows = toplevels_of(getpid());
    std::string seen;
    // The names, classes and types of every window found, printed only when the count is wrong.
    for (auto id : windows) seen += xprop(id, "WM_NAME") + xprop(id, "WM_CLASS") + xprop(id, "_NET_WM_WINDOW_TYPE");
    EXPECT_EQ(windows.size(), 2u) << seen;
}

TEST_F(ShellOnDesktop, AReplayStartedFromThePageShowsTheBannerWithItsStatusTexts) {
    NEED_DISPLAY();
    // A task group whose pattern only has a step on the desktop itself: the replay counts down
    // and completes without sending any input to the shared display.
    const fs::path data = home_ / "Parvolin";
    // The data files are written before the reload below, so the page finds them when it loads.
    fs::create_directories(data / "patterns");
    // One pattern with a single read step on the desktop window. The session entry below carries
    // the pattern's auto_name as its title and no session folder. The page then shows it as a
    // group button reading "1 recording".
    ASSERT_TRUE(write_file_atomic(data / "patterns" / "banner.json",
                                  R"({"id":"banner","task_hint":null,"auto_name":"Banner Task","recorded_at":"05 Mar 2025, 09:07",)"
                                  R"("time_of_day":"Morning","steps":[{"ts":1,"duration_ms":100,"window_title":"Program Manager",)"
                                  R"("url":null,"action_type":"read","typed_text":null,"click_count":0,"middle_click_count":0,)"
                                  R"("right_click_count":0,"scroll_count":0,"click_labels":[],"click_x":null,"click_y":null}],)"
                                  R"("variables":[],"total_duration_ms":100,"confidence":0.8,"app_sequence":[],"dominant_app":"",)"
                                  R"("task_type":"Banner Check","recording_count":1,"stability_score":1.0})")
                    .ok());
    ASSERT_TRUE(write_file_atomic(data / "crells.json",
                                  R"([{"id":"c1","title":"Banner Task","date":"05 Mar 2025, 09:07","screenshots_count":0,)"
                                  R"("session_dir":""}])")
                    .ok());
    // The page reads the task groups when it loads.
    ASSERT_TRUE(eval("main", "setTimeout(() => location.reload(), 0); return 1;"));
    // The check below looks for the group button, which only a page that has read the new files
    // shows.
    pump_for(500ms);
    ASSERT_TRUE(pump_until(
        [&] {
            auto r = eval("main",
                          "return document.readyState === 'complete' && "
                          "[...document.querySelectorAll('button')].some(b => b.textContent.includes('1 recording'));");
            return r && *r == "true";
        },
        30s));
    // Open the group, press play, and note every text the banner shows.
    auto pressed = eval("main",
                        "const group = [...document.querySelectorAll('button')].find(b => b.textContent.includes('1 recording'));"
                        "group.click();"
                        // The open row draws its play button on the next render.
                        "const findPlay = () => [...document.querySelectorAll('button')].find(b => b.textContent.includes('Play this task'));"
                        "let play;"
                        "for (const end = Date.now() + 10000; !(play = findPlay()) && Date.now() < end;)"
                        "  await new Promise(r => setTimeout(r, 20));"
                        "if (!play) return 'no play button';"
                        "window.__pvBanner = [];"
                        "window.__pvBannerWatch = setInterval(() => {"
                        "  const b = document.querySelector('[data-testid=replay-banner]');"
                        "  const t = b ? b.innerText.split('\\n').map(x => x.trim()).filter(x => x).join('|') : '';"
                        "  if (t && window.__pvBanner[window.__pvBanner.length - 1] !== t) window.__pvBanner.push(t);"
                        "}, 20);"
                        "play.click();"
                        "return 'pressed';");
    ASSERT_TRUE(pressed) << pressed.error();
    ASSERT_EQ(*pressed, "\"pressed\"");
    Result<std::string> seen = Error{""};
    EXPECT_TRUE(pump_until(
        [&] {
            seen = eval("main", "return window.__pvBanner;");
            // The checkmarked completion text marks the end. Polling continues until it appears or
            // 20 s pass.
            return seen && seen->find("Replay complete! \u2713") != std::string::npos;
        },
        20s))
        << (seen ? *seen : seen.error());
    ASSERT_TRUE(seen);
    // Stops the sampler so it does not keep running in the page during later tests.
    eval("main", "clearInterval(window.__pvBannerWatch); return 1;");
    // While it runs: the title, the stop button, a countdown text and the step count.
    EXPECT_TRUE(std::regex_search(*seen, std::regex(R"("Replaying…\|Stop\|Starting in [123] seconds\.\.\.\|Step 0 of 1")")))
        << *seen;
    // At the end: the completion, which the status stays at.
    EXPECT_NE(seen->find("\"Replay complete|Replay complete! \u2713\"]"), std::string::npos) << *seen;
    // The core's own replay status must also hold the completion text.
    auto status = eval("main", "return await window.__PV_SHELL__.invoke('get_replay_status', {});");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("Replay complete! \u2713"), std::string::npos) << *status;
}

TEST_F(ShellOnDesktop, APageCannotHookTheBridgeMessageToReadTheKey) {
    NEED_DISPLAY();
    // The page installs an Object.prototype.toJSON that records the key of any object it is called
    // on. The bridge must still answer normally, and not one key may be recorded.
    auto r = eval("main",
                  "const seen = [];"
                  "Object.defineProperty(Object.prototype, 'toJSON', {configurable: true, writable: true,"
                  "  value: function () { if (typeof this.key === 'string') seen.push(this.key); return this; }});"
                  "let answer;"
                  "try { answer = await window.__PV_SHELL__.invoke('get_processing_status', {}); }"
                  "finally { delete Object.prototype.toJSON; }"
                  "return [answer, seen.length];");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, R"(["{\"ok\":false}",0])");
}

TEST_F(ShellOnDesktop, ARightClickOpensNoMenuOfTheWebView) {
    NEED_DISPLAY();
    unsigned long main = shell_->native_window_id("main");
    ASSERT_TRUE(pump_until([&] { return mapped(main); }, 10s));
    // Counts visible GTK popup windows in this process. A context menu of the web view would add
    // one.
    auto visible_popups = [] {
        int n = 0;
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next)
            if (gtk_window_get_window_type(GTK_WINDOW(l->data)) == GTK_WINDOW_POPUP && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                ++n;
        // Frees the list but not its windows, which GTK still owns.
        g_list_free(tops);
        return n;
    };
    int before = visible_popups();
    // The click is sent from another thread while this one runs the main loop.
    std::thread click([main] {
        test::run_child({"xdotool", "mousemove", "--window", std::to_string(main), "300", "300", "click", "3"});
    });
    bool menu = pump_until([&] { return visible_popups() > before; }, 3s);
    click.join();
    // Closes a menu that did appear, so later tests do not start with it open.
    if (menu) test::run_child({"xdotool", "key", "Escape"});
    pump_for(200ms);
    EXPECT_FALSE(menu) << "the web view opened its context menu";
}

TEST_F(ShellOnDesktop, FocusAfterAHideDoesNotShowTheOverlayAgain) {
    NEED_DISPLAY();
    unsigned long recorder = shell_->native_window_id("recorder");
    // Drives the window handle directly, without the page, so the calls come in an exact order.
    auto w = shell_->app_handle()->window("recorder");
    ASSERT_TRUE(w);
    // A visible overlay takes the focus.
    ASSERT_TRUE(w->show());
    ASSERT_TRUE(w->set_focus());
    ASSERT_TRUE(pump_until([&] { return mapped(recorder); }, 20s));
    ASSERT_TRUE(w->hide());
    ASSERT_TRUE(pump_until([&] { return !mapped(recorder); }, 20s));
    // The order two overlapping commands can give: show, then the later hide, then the show's focus.
    ASSERT_TRUE(w->show());
    ASSERT_TRUE(w->hide());
    ASSERT_TRUE(w->set_focus());
    // Three seconds without a map is taken to mean the late focus did not show the overlay. The
    // final hide leaves it unmapped for later tests.
    EXPECT_FALSE(pump_until([&] { return mapped(recorder); }, 3s)) << "the focus step showed the hidden overlay";
    ASSERT_TRUE(w->hide());
}

// The page's confirm() asks in a dialog of the program's own, titled after the program rather
// than the page's address, and the page hears the answer.
TEST_F(ShellOnDesktop, ConfirmAsksInADialogTitledParvolinAndHearsTheAnswer) {
    NEED_DISPLAY();
    // Returns a mapped GTK message dialog among this process's top-level windows, or null. If
    // several are mapped, it returns the last one in the list.
    auto open_dialog = [] {
        GtkWidget* found = nullptr;
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next)
            if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
        g_list_free(tops);
        return found;
    };
    // A dialog left open would hold the page's script, and every later test with it.
    struct CloseLeftDialogs {
        // The destructor destroys every dialog still open when the test body leaves, including on
        // a failed ASSERT, which returns early.
        std::function<GtkWidget*()> open;
        ~CloseLeftDialogs() {
            while (GtkWidget* d = open()) gtk_widget_destroy(d);
        }
    } guard{open_dialog};
    const char* question = "Delete this task and its 2 recordings permanently?";
    // OK answers true. Cancel and closing the dialog through DELETE_EVENT both answer false.
    for (auto [response, answer] : {std::pair{GTK_RESPONSE_OK, "true"}, std::pair{GTK_RESPONSE_CANCEL, "false"},
                                    std::pair{GTK_RESPONSE_DELETE_EVENT, "false"}}) {
        std::optional<Result<std::string>> out;
        // Not eval: confirm blocks the page until it is answered, so the test must reach the
        // dialog while the call is still pending.
        shell_->evaluate("main", "return window.confirm(q);", {{"q", question}},
                         [&](Result<std::string> r) { out = std::move(r); });
        GtkWidget* dialog = nullptr;
        ASSERT_TRUE(pump_until([&] { return (dialog = open_dialog()) != nullptr; }, 10s)) << "no dialog of our own";
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Parvolin");
        gchar* text = nullptr;
        g_object_get(dialog, "text", &text, nullptr);
        EXPECT_STREQ(text, question);
        g_free(text);
        // The dialog must be modal and have a parent window.
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
        ASSERT_NE(gtk_window_get_transient_for(GTK_WINDOW(dialog)), nullptr);
        gtk_dialog_response(GTK_DIALOG(dialog), response);
        ASSERT_TRUE(pump_until([&] { return out.has_value(); }, 10s)) << "the page did not hear the answer";
        ASSERT_TRUE(*out) << out->error();
        EXPECT_EQ(**out, answer) << "response " << response;
        // Answering must also close the dialog, or the next round would find the old one.
        EXPECT_EQ(open_dialog(), nullptr);
    }
}

// Without a model server program and nowhere to install one from, the card shows the core's own
// text and a Try again that asks the core again.
TEST_F(ShellOnDesktop, SetUpCardWithoutAProgramShowsTheCoresTextAndTriesAgain) {
    NEED_DISPLAY();
    // The core's error for the install command, read straight from the bridge, to compare with the
    // text the card shows.
    auto core_text = eval("main", "return JSON.parse(await window.__PV_SHELL__.invoke('install_ollama', {})).err;");
    ASSERT_TRUE(core_text) << core_text.error();
    ASSERT_NE(core_text->find("program not found"), std::string::npos) << *core_text;
    // Finds a button whose whole text equals t. t is passed as a script argument rather than
    // written into the body.
    const char* find_button = "const b = [...document.querySelectorAll('button')].find(x => x.textContent === t);";
    auto has_button = [&](const std::string& t) {
        auto r = eval("main", std::string(find_button) + "return !!b;", {{"t", t}});
        return r && *r == "true";
    };
    auto body_has = [&](const std::string& t) {
        auto r = eval("main", "return document.body.innerText.includes(t);", {{"t", t}});
        return r && *r == "true";
    };
    ASSERT_TRUE(pump_until([&] { return has_button("Set up AI brain \u2014 start download"); }, 20s));
    ASSERT_TRUE(eval("main", std::string(find_button) + "b.click(); return 1;", {{"t", "Set up AI brain \u2014 start download"}}));
    // The error detail element's text. It is an empty string when the element is absent, or the
    // eval error when the script failed.
    auto detail = [&] {
        auto r = eval("main", "const d = document.querySelector('[data-testid=setup-error-detail]'); return d ? d.textContent : '';");
        return r ? *r : r.error();
    };
    // The card must show the core's text unchanged.
    EXPECT_TRUE(pump_until([&] { return detail() == *core_text; }, 10s)) << detail();
    EXPECT_TRUE(body_has("Ollama not ready \u2014 click Try again"));
    EXPECT_TRUE(has_button("Try again"));
    EXPECT_FALSE(has_button("Set up AI brain \u2014 start download"));
    EXPECT_FALSE(body_has("~3GB download"));

    ASSERT_TRUE(eval("main", std::string(find_button) + "b.click(); return 1;", {{"t", "Try again"}}));
    // "Trying again…" shows between the second press and the core's second answer.
    EXPECT_TRUE(pump_until([&] { return body_has("Trying again\u2026"); }, 10s)) << "the second press showed nothing";
    EXPECT_TRUE(pump_until([&] { return has_button("Try again") && detail() == *core_text; }, 10s)) << detail();

    // A fresh page offers the set-up from the start again.
    ASSERT_TRUE(eval("main", "setTimeout(() => location.reload(), 0); return 1;"));
    // After the reload, the start button must be back in place of Try again.
    EXPECT_TRUE(pump_until([&] { return has_button("Set up AI brain \u2014 start download"); }, 30s));
}

// The set-up card against the stand-ins: a model server of our own on loopback serving the
// program archive, whose download program prints progress lines. Install, then both pulls.
TEST_F(ShellOnDesktop, SetUpCardInstallsAndPullsAndUnlocksRecording) {
    NEED_DISPLAY();
    // The program installs this at start (mark_setup_complete writes the protected secret);
    // this in-process shell does it here.
    desktop_->platform.secrets =
        std::make_shared<platform::linux_impl::SodiumSecretProtector>(desktop_->data.secret_key_path());
    StandInModelServer server;
    server.set_tags({200, R"({"models":[]})"});
    const std::string program = R"SH(#!/bin/sh
case "$1" in
  serve) exit 0 ;;
  pull) for i in 1 2 3 4 5 6; do echo "pulling $2 layer $i"; sleep 0.3; done
        echo "verifying sha256 digest"; echo "success"; exit 0 ;;
esac
exit 64
)SH";
    // Packed with mode 0755 so the unpacked file can run. Its SHA-256 goes into the desktop
    // settings below next to the archive's address.
    std::string archive = make_tar_gz({file("ollama", program, 0755)});
    ai::Sha256 hash;
    hash.update(archive);
    server.serve_file("ollama-linux.tgz", archive);
    // The shell's Desktop runs programs and points at the stand-ins for this test only; no
    // command is in flight while it is changed.
    struct SetUpPeers {
        core::Desktop& d;
        core::Desktop saved = d;
        ~SetUpPeers() { d = saved; }
    } restore{*desktop_};
    desktop_->platform.programs = std::make_shared<platform::linux_impl::PosixProgramRunner>();
    desktop_->model_server_base = server.base();
    desktop_->server_archive_url = server.base() + "/download/ollama-linux.tgz";
    desktop_->server_archive_sha256 = hash.hex_digest();

    // Unlike the previous test, this matches by substring, so a label with extra text still
    // matches.
    const char* find_button =
        "const b = [...document.querySelectorAll('button')].find(x => x.textContent.includes(t));";
    // Reports a button as disabled, enabled or none. eval returns the answer JSON-quoted.
    auto button_state = [&](const std::string& t) {
        auto r = eval("main", std::string(find_button) + "return b ? (b.disabled ? 'disabled' : 'enabled') : 'none';",
                      {{"t", t}});
        return r ? *r : r.error();
    };
    ASSERT_TRUE(pump_until([&] { return button_state("Set up AI brain \u2014 start download") == "\"enabled\""; }, 20s))
        << "the set-up card is not offered";
    // Before set-up, the recording button shows its "Setting up AI first" label and is disabled.
    EXPECT_EQ(button_state("Setting up AI first"), "\"disabled\"");

    ASSERT_TRUE(eval("main", "window.__pvProgress = [];"
                             "window.__PV_SHELL__.onEvent((e, p) => { if (e === 'ollama_progress') window.__pvProgress.push(p); });"
                             "return 1;"));
    ASSERT_TRUE(eval("main", std::string(find_button) + "b.click(); return 1;",
                     {{"t", "Set up AI brain \u2014 start download"}}));

    // While it runs the card shows the percentage and the last line; one screenshot of it.
    std::string seen_progress;
    bool shot_taken = false;
    // Counts model_ready progress events. eval returns the count as JSON text, so both pulls done
    // reads "2".
    auto readies = [&] {
        auto r = eval("main", "return window.__pvProgress.filter(p => p.stage === 'model_ready').length;");
        return r ? *r : std::string("0");
    };
    // Each pass reads the page text. The first time it shows the set-up heading together with a
    // layer line, that text is kept and one screenshot is taken.
    EXPECT_TRUE(pump_until(
        [&] {
            auto text = eval("main", "return document.body.innerText;");
            if (text && text->find("Setting up AI brain\u2026") != std::string::npos) {
                if (text->find("layer") != std::string::npos && seen_progress.empty()) {
                    seen_progress = *text;
                    auto shot = test::run_child({"import", "-window", "root", artefact_dir() + "/desktop-setup-progress.png"});
                    shot_taken = shot.exit_code == 0;
                }
            }
            return readies() == "2";
        },
        60s))
        << "both downloads did not finish: "
        << [&] {
               auto r = eval("main", "return [document.body.innerText, window.__pvProgress];");
               return r ? *r : r.error();
           }();
    EXPECT_NE(seen_progress.find("pulling "), std::string::npos) << seen_progress;
    EXPECT_TRUE(shot_taken);

    // One text per progress event, made of its stage, percent and message.
    auto progress = eval("main", "return window.__pvProgress.map(p => p.stage + ' ' + p.percent + ' ' + p.message);");
    ASSERT_TRUE(progress) << progress.error();
    const std::string& all = *progress;
    auto at = [&](const std::string& piece) { return all.find(piece); };
    // Each check compares first positions in the joined text. Download comes before install,
    // install before done, and done before the first model pull.
    EXPECT_LT(at("downloading 10 Downloading Ollama\u2026"), at("installing 50 Installing Ollama\u2026")) << all;
    EXPECT_LT(at("installing 50"), at("done 100 Ollama installed!")) << all;
    EXPECT_LT(at("done 100"), at("pulling_model 10 Downloading ")) << all;
    // The script's sixth layer line reached the page as a progress message.
    EXPECT_NE(at("layer 6"), std::string::npos) << all;
    EXPECT_NE(at("pulling_model 99 success"), std::string::npos) << all;
    EXPECT_NE(at(" is ready!"), std::string::npos) << all;

    // The card goes and recording is open.
    EXPECT_TRUE(pump_until([&] { return button_state("+ New recording") == "\"enabled\""; }, 15s))
        << button_state("+ New recording");
    EXPECT_EQ(button_state("Set up AI brain"), "\"none\"");
    EXPECT_EQ(button_state("Setting up AI first"), "\"none\"");
    auto shot = test::run_child({"import", "-window", "root", artefact_dir() + "/desktop-setup-ready.png"});
    EXPECT_EQ(shot.exit_code, 0) << shot.output;
    // The installed program must exist at the path the data folder gives for it.
    EXPECT_TRUE(fs::exists(desktop_->data.ollama_exe_path()));
}

}  // namespace
}  // namespace pv::test
