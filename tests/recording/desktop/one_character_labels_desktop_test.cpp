// Keys of one character, as a calculator shows them ("7", "8", "9", "/", "=", "."), recorded
// through the headless driver with real clicks: each click must end up labelled with its own
// key, in the events log and in the stored pattern. With the application on the accessibility
// bus the name comes while recording; without it (its bridge off) only from the crop kept around
// the click, once post-processing has read it. The crop shows a key as the click left it drawn
// (pressed, hovered), where the recogniser alone takes "=" for "E".
#include <gtest/gtest.h>

#include "common/files.hpp"
#include "common/json.hpp"
#include "desktop/click_labels_rig.hpp"
#include "desktop/processes.hpp"

namespace pv::test {
namespace {

const std::vector<std::string> kKeys{"7", "8", "9", "/", "=", "."};

class OneCharacterKeys : public ClickLabelsDesktop, public ::testing::WithParamInterface<bool> {
protected:
    OneCharacterKeys() {
        app_argv_.push_back("--keypad");
        app_controls_ = 15 + kKeys.size();
        if (!GetParam()) app_env_["NO_AT_BRIDGE"] = "1";
    }
};

TEST_P(OneCharacterKeys, EachKeyIsItsOwnLabel) {
    const std::vector<Control> keys = controls_named(kKeys);
    if (HasFatalFailure()) return;
    start_recording();
    if (HasFatalFailure()) return;
    click_in_turn(keys);
    if (HasFatalFailure()) return;
    auto stopped = driver_->ask(R"({"cmd":"stop_session"})");
    ASSERT_TRUE(stopped && stopped->rfind("{\"ok\":", 0) == 0) << stopped.value_or("(no reply)");
    ASSERT_TRUE(wait_until([&] { return driver_->ask(R"({"cmd":"get_processing_status"})") == R"({"ok":false})"; },
                           120s))
        << "post-processing never ended";

    std::vector<std::string> logged;
    for (const auto& click : events("Click")) {
        const json::Value* label = click.find("label");
        logged.push_back(label && label->is_string() ? label->text : "(none)");
    }
    EXPECT_EQ(logged, kKeys);
    if (HasFailure()) ADD_FAILURE() << read_file(session_dir() / "events.jsonl").value_or("");

    int patterns = 0;
    const auto in_pattern = pattern_click_labels(patterns);
    ASSERT_EQ(patterns, 1);
    EXPECT_EQ(in_pattern, logged) << "the pattern's labels are not the log's";
}

INSTANTIATE_TEST_SUITE_P(Accessibility, OneCharacterKeys, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "ByName" : "FromTheCrop"); });

}  // namespace
}  // namespace pv::test
