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
};

TEST_P(ReplayByLabelDesktop, ARecordedTaskIsReplayedOnTheSameControlsFoundByLabel) {
    const std::vector<std::string>& names = GetParam().names;
    const std::vector<Control> recorded = controls_named(names);
    if (HasFatalFailure()) return;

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
    EXPECT_EQ(click_labels(), names) << "the labels of the clicks in the events log:\n"
                                     << read_file(session_dir() / "events.jsonl").value_or("") << "\n"
                                     << read_file(app_log_).value_or("");

    stop_and_process();
    if (HasFatalFailure()) return;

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
    // on another control would show in the application's log).
    const std::string collision = move_window_away(
        GetParam().title_part, recorded, {{GetParam().move_x, GetParam().move_y}, {0, 330}, {640, 0}, {640, 330}});
    ASSERT_TRUE(collision.empty()) << collision;

    EXPECT_EQ(replay_only_pattern(), names) << read_file(app_log_).value_or("");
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
