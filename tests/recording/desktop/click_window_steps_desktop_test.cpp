// A click belongs to the window it was made in: two applications side by side, clicked in
// turn faster than the window tracker samples the foreground title. Each click must follow
// its own window's WindowChange in events.jsonl and sit in that window's step of the pattern
// written at the stop.
#include <gtest/gtest.h>

#include "common/files.hpp"
#include "common/json.hpp"
#include "desktop/click_labels_rig.hpp"
#include "desktop/processes.hpp"

namespace pv::test {
namespace {

const std::string kFirstTitle = "Invoices - Click Labels App";
const std::string kSecondTitle = "Receipts - Other App";

class ClickWindowSteps : public ClickLabelsDesktop {
protected:
    // Moves the window of that process until its first control lies at (x, y) or beyond.
    void move_window(pid_t pid, const std::string& title, const fs::path& log, int x, int y) {
        auto before = origin_in(log);
        xdo({"search", "--sync", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", title, "windowmove",
             "--sync", "%1", std::to_string(x), std::to_string(y)});
        ASSERT_TRUE(wait_until([&] { return origin_in(log) != before && controls_in(log).size() == 15; }, 10s))
            << title << " did not move";
    }
};

TEST_F(ClickWindowSteps, EachClickIsInTheStepOfItsWindow) {
    const fs::path second_log = rig_.path() / "second.log";
    BackgroundChild second(std::vector<std::string>{PV_CLICK_LABELS_APP, "--title", kSecondTitle}, env(), second_log);
    ASSERT_TRUE(wait_until([&] { return controls_in(second_log).size() == 15; }, 20s)) << "no second window";
    move_window(app_->pid(), "Invoices", app_log_, 40, 60);
    if (HasFatalFailure()) return;
    move_window(second.pid(), "Receipts", second_log, 1100, 60);
    if (HasFatalFailure()) return;
    const auto first = controls();
    const auto other = controls_in(second_log);

    // In turn, each click in the window the one before it did not touch.
    const std::vector<std::pair<Control, std::string>> clicks{{named(first, "Save"), kFirstTitle},
                                                              {named(other, "Open"), kSecondTitle},
                                                              {named(first, "Print"), kFirstTitle},
                                                              {named(other, "Send reminder"), kSecondTitle}};
    for (const auto& [c, title] : clicks) ASSERT_FALSE(c.name.empty()) << "a control is missing in " << title;

    start_recording();
    if (HasFatalFailure()) return;
    for (const auto& [c, title] : clicks) xdo({"mousemove", std::to_string(c.cx()), std::to_string(c.cy()), "click", "1"});
    ASSERT_TRUE(wait_until([&] { return events("Click").size() >= clicks.size(); }, 30s))
        << events("Click").size() << " clicks logged";

    // The log: the last window change before each click names that click's window.
    std::vector<std::string> window_of_click;
    std::string current;
    std::istringstream in(read_file(session_dir() / "events.jsonl").value_or(""));
    for (std::string l; std::getline(in, l);) {
        auto v = json::parse(l);
        ASSERT_TRUE(v && v->is_object()) << l;
        const std::string type = v->find("type")->text;
        if (type == "WindowChange") current = v->find("title")->text;
        if (type == "Click") window_of_click.push_back(current);
    }
    std::vector<std::string> expected_windows;
    for (const auto& [c, title] : clicks) expected_windows.push_back(title);
    EXPECT_EQ(window_of_click, expected_windows) << read_file(session_dir() / "events.jsonl").value_or("");

    // The pattern: each click's label in a step of its own window, in the order clicked.
    auto stopped = driver_->ask(R"({"cmd":"stop_session"})");
    ASSERT_TRUE(stopped && stopped->rfind("{\"ok\":", 0) == 0) << stopped.value_or("(no reply)");
    const auto patterns = pattern_files();
    ASSERT_EQ(patterns.size(), 1u);
    auto pattern = json::parse(read_file(patterns.front()).value_or(""));
    ASSERT_TRUE(pattern) << patterns.front();
    std::vector<std::pair<std::string, std::string>> labelled;  // window title, label
    for (const auto& step : pattern->find("steps")->items)
        for (const auto& label : step.find("click_labels")->items)
            labelled.emplace_back(step.find("window_title")->text, label.text);
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& [c, title] : clicks) expected.emplace_back(title, c.name);
    EXPECT_EQ(labelled, expected) << read_file(patterns.front()).value_or("");
}

}  // namespace
}  // namespace pv::test
