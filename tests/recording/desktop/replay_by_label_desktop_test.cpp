// The whole road on a real desktop: record clicks on real controls through the headless driver,
// stop, let post-processing finish, then replay the stored pattern after the window has moved
// away from where it was recorded. The application's own log must show the same controls
// pressed again, in order: they can only have been found by their labels.
//
// A step lasts while the window title stays the same, and the replay clicks one target per
// step (its first label). The application therefore renames its window after each click, so
// every click opens a step of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "common/files.hpp"
#include "common/json.hpp"
#include "desktop/click_labels_rig.hpp"
#include "desktop/processes.hpp"

namespace pv::test {
namespace {

class ReplayByLabelDesktop : public ClickLabelsDesktop {
protected:
    ReplayByLabelDesktop() { app_argv_.push_back("--retitle"); }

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

TEST_F(ReplayByLabelDesktop, ARecordedTaskIsReplayedOnTheSameControlsFoundByLabel) {
    // A toolbar button, a form button, an entry and a menu bar item; the menu bar comes last,
    // since once selected it holds the pointer and the next click only deselects it.
    const std::vector<std::string> names{"Save", "Send reminder", "Customer name", "Tools"};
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

    // The selected menu bar item lets go, as it would for a user who goes on working.
    xdo({"key", "Escape"});

    // Away from every recorded point: a click there would hit no control of the window.
    const auto before = origin();
    const std::string pid = std::to_string(app_->pid());
    xdo({"search", "--sync", "--all", "--onlyvisible", "--pid", pid, "--name", "Click Labels App", "windowmove",
         "--sync", "%1", "1100", "600"});
    ASSERT_TRUE(wait_until([&] { return origin() != before && controls().size() == 15; }, 10s)) << "the window did not move";
    const auto moved = controls();
    for (const auto& r : recorded)
        for (const auto& c : moved)
            ASSERT_FALSE(inside(c, r.cx(), r.cy())) << r.name << "'s recorded point now lies on " << c.name;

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

}  // namespace
}  // namespace pv::test
