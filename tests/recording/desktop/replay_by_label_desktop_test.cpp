// The whole road on a real desktop: record clicks on real controls through the headless driver,
// stop, let post-processing finish, then replay the stored pattern after the window has moved
// away from where it was recorded. The application's own log must show the same controls
// pressed again, in order: they can only have been found by their labels.
//
// A step lasts while the window title stays the same, and the replay clicks one target per
// step (its first label). The application therefore renames its window after each click, so
// every click opens a step of its own. The same road for a GTK 3 window, the same window at
// GDK_SCALE=2 (accessible units are half a device pixel) and a GTK 4 window (accessible places
// counted from the window, not the screen).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/files.hpp"
#include "common/json.hpp"
#include "desktop/click_labels_rig.hpp"
#include "desktop/processes.hpp"

namespace pv::test {
namespace {

struct Toolkit {
    const char* name;
    const char* app;
    std::map<std::string, std::string> env;
    std::size_t controls;
    const char* title_part;
    // Clicked in turn; a menu bar item last, since once selected it holds the pointer and the
    // next click only deselects it.
    std::vector<std::string> names;
    // Where the window goes before the replay: away from every recorded point, on the screen.
    int move_x, move_y;
};

const std::vector<std::string> kGtk3Names{"Save", "Send reminder", "Customer name", "Tools"};

class ReplayByLabelDesktop : public ClickLabelsDesktop, public ::testing::WithParamInterface<Toolkit> {
protected:
    ReplayByLabelDesktop() {
        app_argv_ = {GetParam().app, "--retitle"};
        app_env_ = GetParam().env;
        app_controls_ = GetParam().controls;
    }

    std::vector<std::string> clicked_in_app() const {
        std::vector<std::string> out;
        std::istringstream in(read_file(app_log_).value_or(""));
        for (std::string l; std::getline(in, l);)
            if (l.rfind("clicked ", 0) == 0) out.push_back(l.substr(8));
        return out;
    }
    std::pair<int, int> origin() const { return origin_in(app_log_); }
    std::string ask(const std::string& line) {
        auto reply = driver_->ask(line);
        return reply.value_or("(no reply)");
    }
};

bool inside(const Control& c, int x, int y) {
    return x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
}

TEST_P(ReplayByLabelDesktop, ARecordedTaskIsReplayedOnTheSameControlsFoundByLabel) {
    const std::vector<std::string>& names = GetParam().names;
    std::vector<Control> recorded;
    for (const auto& n : names) {
        recorded.push_back(named(controls(), n));
        ASSERT_EQ(recorded.back().name, n) << "the window has no " << n;
    }

    start_recording();
    if (HasFatalFailure()) return;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const auto changes = events("WindowChange").size();
        xdo({"mousemove", std::to_string(recorded[i].cx()), std::to_string(recorded[i].cy()), "click", "1"});
        ASSERT_TRUE(wait_until([&] { return clicked_in_app().size() == i + 1; }, 10s))
            << names[i] << " was not clicked:\n"
            << read_file(app_log_).value_or("");
        // The next click must fall in the step the new title opens.
        ASSERT_TRUE(wait_until([&] { return events("WindowChange").size() > changes; }, 10s))
            << "the new title after " << names[i] << " was never logged";
    }
    ASSERT_TRUE(wait_until([&] { return events("Click").size() == names.size(); }, 10s));
    std::vector<std::string> click_labels;
    for (const auto& c : events("Click")) {
        const json::Value* label = c.find("label");
        click_labels.push_back(label && label->is_string() ? label->text : "(none)");
    }
    EXPECT_EQ(click_labels, names) << "the labels of the clicks in the events log:\n"
                                   << read_file(session_dir() / "events.jsonl").value_or("") << "\n"
                                   << read_file(app_log_).value_or("");

    auto stopped = ask(R"({"cmd":"stop_session"})");
    ASSERT_EQ(stopped.rfind("{\"ok\":", 0), 0u) << stopped;
    ASSERT_TRUE(wait_until([&] { return ask(R"({"cmd":"get_processing_status"})") == R"({"ok":false})"; }, 120s))
        << "post-processing never ended";

    // One pattern, whose click steps carry one control's name each, in the order clicked.
    const auto patterns = pattern_files();
    ASSERT_EQ(patterns.size(), 1u);
    auto pattern = json::parse(read_file(patterns.front()).value_or(""));
    ASSERT_TRUE(pattern) << patterns.front();
    const json::Value* steps = pattern->find("steps");
    ASSERT_TRUE(steps && steps->is_array());
    std::vector<std::vector<std::string>> step_labels;
    for (const auto& step : steps->items) {
        const json::Value* labels = step.find("click_labels");
        ASSERT_TRUE(labels && labels->is_array());
        if (labels->items.empty()) continue;
        step_labels.emplace_back();
        for (const auto& l : labels->items) step_labels.back().push_back(l.text);
    }
    std::vector<std::vector<std::string>> expected_labels;
    for (const auto& n : names) expected_labels.push_back({n});
    ASSERT_EQ(step_labels, expected_labels) << read_file(patterns.front()).value_or("");

    // A selected menu bar item lets go, as it would for a user who goes on working.
    xdo({"key", "Escape"});

    // Each control away from its recorded point: a click there would not press it (a click
    // on another control would show in the application's log). The window manager keeps a
    // window on the screen, so a big one may land short of the place asked; then the next place.
    const std::string pid = std::to_string(app_->pid());
    std::string collision = "never moved";
    const std::pair<int, int> places[] = {{GetParam().move_x, GetParam().move_y}, {0, 330}, {640, 0}, {640, 330}};
    for (const auto& [px, py] : places) {
        const auto before = origin();
        xdo({"search", "--sync", "--all", "--onlyvisible", "--pid", pid, "--name", GetParam().title_part, "windowmove",
             "--sync", "%1", std::to_string(px), std::to_string(py)});
        if (!wait_until([&] { return origin() != before && controls().size() == app_controls_; }, 10s)) continue;
        // Settled: the window reports after each burst of moves.
        std::size_t length = 0;
        auto quiet_since = std::chrono::steady_clock::now();
        wait_until(
            [&] {
                const std::size_t now = read_file(app_log_).value_or("").size();
                if (now != length) {
                    length = now;
                    quiet_since = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - quiet_since > 700ms && controls().size() == app_controls_;
            },
            5s);
        collision.clear();
        const auto moved = controls();
        for (const auto& r : recorded)
            for (const auto& c : moved)
                if (collision.empty() && c.name == r.name && inside(c, r.cx(), r.cy()))
                    collision = r.name + "'s recorded point " + std::to_string(r.cx()) + "," + std::to_string(r.cy()) +
                                " lies on " + c.name + " at " + std::to_string(c.x) + "," + std::to_string(c.y) + " " +
                                std::to_string(c.width) + "x" + std::to_string(c.height);
        if (collision.empty()) break;
    }
    ASSERT_TRUE(collision.empty()) << collision;

    const auto clicks_before = clicked_in_app().size();
    const std::string id = patterns.front().stem().string();
    ASSERT_EQ(ask(R"({"cmd":"start_replay","args":{"patternId":")" + id + R"(","variables":{}}})"),
              R"({"ok":null})");
    std::string status;
    ASSERT_TRUE(wait_until(
        [&] {
            status = ask(R"({"cmd":"get_replay_status"})");
            return status.find("\"thread_alive\":false") != std::string::npos;
        },
        120s))
        << "the replay never ended: " << status;
    const auto final_status = json::parse(status);
    ASSERT_TRUE(final_status && final_status->find("ok")) << status;
    const json::Value& s = *final_status->find("ok");
    EXPECT_EQ(s.find("current_action")->text, "Replay complete! ✓") << status;
    EXPECT_TRUE(s.find("error")->is_null()) << status;

    auto all = clicked_in_app();
    std::vector<std::string> replayed(all.begin() + static_cast<std::ptrdiff_t>(clicks_before), all.end());
    EXPECT_EQ(replayed, names) << read_file(app_log_).value_or("");
}

INSTANTIATE_TEST_SUITE_P(
    Toolkits, ReplayByLabelDesktop,
    ::testing::Values(Toolkit{"Gtk3", PV_CLICK_LABELS_APP, {}, 15, "Click Labels App", kGtk3Names, 1100, 600},
                      Toolkit{"Gtk3Scale2", PV_CLICK_LABELS_APP, {{"GDK_SCALE", "2"}}, 15, "Click Labels App",
                              kGtk3Names, 250, 330},
                      Toolkit{"Gtk4",
                              PV_CLICK_LABELS_GTK4_APP,
                              {{"GSK_RENDERER", "cairo"}, {"GDK_BACKEND", "x11"}},
                              7,
                              "Click Labels GTK 4",
                              {"Save", "Send reminder", "Customer name", "Options"},
                              1100,
                              600}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pv::test
