#pragma once
// The click-label desktop: a private Xvfb at 1920 x 1080 with openbox, a private session bus
// (the accessibility bus starts on it on demand), the GTK window of ordinary controls and the
// headless driver recording on it.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/files.hpp"
#include "common/json.hpp"
#include "desktop/control_log.hpp"
#include "desktop/processes.hpp"
#include "desktop/session_events.hpp"
#include "recording/temp_dir.hpp"

namespace pv::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether a window manager has claimed the display's screen.
bool window_manager_running(const std::string& display);

class ClickLabelsDesktop : public ::testing::Test {
protected:
    static constexpr int kScreenWidth = 1920, kScreenHeight = 1080;

    void SetUp() override {
        x_ = std::make_unique<PrivateXServer>(kScreenWidth, kScreenHeight);
        display_ = x_->display();
        ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
        fs::path socket = rig_.path() / "bus";
        bus_ = "unix:path=" + socket.string();
        bus_daemon_ = std::make_unique<BackgroundChild>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--address=" + bus_}, env());
        ASSERT_TRUE(wait_until([&] { return fs::exists(socket); }, 10s)) << "the session bus did not start";
        wm_ = std::make_unique<BackgroundChild>(std::vector<std::string>{"openbox"}, env());
        ASSERT_TRUE(wait_until([&] { return window_manager_running(display_); }, 10s)) << "openbox did not start";
        // The application must load its accessibility bridge, which the suite turns off.
        unsetenv("NO_AT_BRIDGE");
        unsetenv("AT_SPI_BUS_ADDRESS");
        app_log_ = rig_.path() / "app.log";
        auto app_env = env();
        for (const auto& [k, v] : app_env_) app_env[k] = v;
        app_ = std::make_unique<BackgroundChild>(app_argv_, app_env, app_log_);
        ASSERT_TRUE(wait_until([&] { return controls().size() == app_controls_; }, 20s))
            << "the application did not show its controls:\n"
            << read_file(app_log_).value_or("");
    }
    void TearDown() override {
        driver_.reset();
        app_.reset();
        wm_.reset();
        bus_daemon_.reset();
        x_.reset();
    }

    std::map<std::string, std::string> env() const {
        // A runtime folder of its own: the accessibility bus's socket lives there, and a shared
        // one would join this desktop to another test's.
        return {{"DISPLAY", display_},
                {"DBUS_SESSION_BUS_ADDRESS", bus_},
                {"HOME", home_.path().string()},
                {"XDG_RUNTIME_DIR", rig_.path().string()},
                {"GSETTINGS_BACKEND", "memory"}};
    }
    std::vector<Control> controls() const { return controls_in(app_log_); }
    // The window's top-left corner in its last report.
    static std::pair<int, int> origin_in(const fs::path& log) {
        std::pair<int, int> at{0, 0};
        std::istringstream in(read_file(log).value_or(""));
        for (std::string l; std::getline(in, l);) std::sscanf(l.c_str(), "origin %d %d", &at.first, &at.second);
        return at;
    }
    // The control of that name in the list, or an empty one.
    static Control named(const std::vector<Control>& list, const std::string& name) {
        for (const auto& c : list)
            if (c.name == name) return c;
        return Control{};
    }
    // The controls of those names in the window's last report, in that order; a name the window
    // lacks is a fatal failure of the test.
    std::vector<Control> controls_named(const std::vector<std::string>& names) const;
    // Clicks each control in turn, each once the recording logged the click before.
    void click_in_turn(const std::vector<Control>& list);
    // The controls of the window's last report.
    static std::vector<Control> controls_in(const fs::path& log) { return rectangles_in(log, "control", true); }
    // Waits for the input listener and the first window change: steps begin at one.
    void start_recording() {
        driver_ = std::make_unique<LineChild>(std::vector<std::string>{PV_INVOKE}, env());
        ASSERT_TRUE(start_recording_session(*driver_, display_, home_.path()));
    }
    void xdo(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/usr/bin/xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(run_tool(argv, {{"DISPLAY", display_}}), 0) << args[0];
    }
    fs::path session_dir() const {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(home_.path() / "Parvolin" / "sessions", ec)) return e.path();
        return {};
    }
    // The pattern files written by the stops so far.
    std::vector<fs::path> pattern_files() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(home_.path() / "Parvolin" / "patterns", ec)) out.push_back(e.path());
        return out;
    }
    std::vector<json::Value> events(const std::string& type) const { return session_events(home_.path(), type); }

    // The click labels of the stored patterns' steps, in order; `patterns` counts the pattern
    // files. A file that is no pattern is a failure of the test.
    std::vector<std::string> pattern_click_labels(int& patterns) const {
        std::vector<std::string> out;
        patterns = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(home_.path() / "Parvolin" / "patterns", ec)) {
            ++patterns;
            auto pattern = json::parse(read_file(e.path()).value_or(""));
            const json::Value* steps = pattern ? pattern->find("steps") : nullptr;
            if (!steps || !steps->is_array()) {
                ADD_FAILURE() << e.path() << " is no pattern";
                continue;
            }
            for (const auto& step : steps->items)
                if (const json::Value* labels = step.find("click_labels"))
                    for (const auto& l : labels->items) out.push_back(l.text);
        }
        return out;
    }

    // The screen rectangles of a popup's items in the window's log, once it is open.
    static std::vector<Control> items_in(const fs::path& log) { return rectangles_in(log, "item", false); }

    // The labels of the logged clicks, in order; "(none)" for a click without one.
    std::vector<std::string> click_labels() const;
    // What the application logged as clicked, in order.
    std::vector<std::string> clicked_in_app() const;
    std::string ask(const std::string& line);
    // Stops the recording and waits for post-processing to end.
    void stop_and_process();
    // Moves the window titled with `title_part` until all its controls are on the screen and
    // none of `recorded` lies where it was recorded (a click at the old point would press it
    // again); the first of `places` that does, tried in turn. Answers what still collides,
    // empty once moved away.
    std::string move_window_away(const std::string& title_part, const std::vector<Control>& recorded,
                                 const std::vector<std::pair<int, int>>& places);
    // Replays the one stored pattern to its end; the clicks the application logged meanwhile.
    std::vector<std::string> replay_only_pattern();

    // A derived fixture may set the application, its options, its environment and the number
    // of controls it shows before SetUp.
    std::vector<std::string> app_argv_{PV_CLICK_LABELS_APP};
    std::map<std::string, std::string> app_env_;
    std::size_t app_controls_ = 15;
    TempDir rig_, home_;
    std::unique_ptr<PrivateXServer> x_;
    std::unique_ptr<BackgroundChild> bus_daemon_, wm_, app_;
    std::unique_ptr<LineChild> driver_;
    std::string display_, bus_;
    fs::path app_log_;
};

}  // namespace pv::test
