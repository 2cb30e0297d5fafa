// Keys of one character, as a calculator shows them ("7", "8", "9", "/", "=", "."), recorded
// through the headless driver with real clicks: each click must end up labelled with its own
// key, in the events log and in the stored pattern. With the application on the accessibility
// bus the name comes while recording; without it (its bridge off) only from the crop kept around
// the click, once post-processing has read it.
#include <gtest/gtest.h>

#include "common/files.hpp"
#include "common/json.hpp"
#include "desktop/click_labels_rig.hpp"
#include "desktop/processes.hpp"

namespace pv::test {
namespace {

const std::vector<std::string> kKeys{"7", "8", "9", "/", "=", "."};

// By name every key is exactly its own label. From the crop each key gets a label of one
// character that no other key got (never a neighbour's), and all but one are read exactly: the
// crop shows the key as the click left it drawn (pressed, hovered), and "=" then reads as "E" in
// some runs.
void expect_own_labels(const std::vector<std::string>& labels, bool by_name) {
    if (by_name) {
        EXPECT_EQ(labels, kKeys);
        return;
    }
    ASSERT_EQ(labels.size(), kKeys.size());
    std::size_t exact = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(labels[i].size(), 1u) << "key " << kKeys[i] << " got '" << labels[i] << "'";
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(labels[i], labels[j]) << "keys " << kKeys[j] << " and " << kKeys[i] << " share a label";
        exact += labels[i] == kKeys[i];
    }
    EXPECT_GE(exact, kKeys.size() - 1) << "too many keys misread";
}

class OneCharacterKeys : public ClickLabelsDesktop, public ::testing::WithParamInterface<bool> {
protected:
    OneCharacterKeys() {
        app_argv_.push_back("--keypad");
        app_controls_ = 15 + kKeys.size();
        if (!GetParam()) app_env_["NO_AT_BRIDGE"] = "1";
    }
};

TEST_P(OneCharacterKeys, EachKeyIsItsOwnLabel) {
    std::vector<Control> keys;
    for (const auto& k : kKeys) {
        keys.push_back(named(controls(), k));
        ASSERT_EQ(keys.back().name, k) << "the window has no key " << k;
    }
    start_recording();
    if (HasFatalFailure()) return;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        xdo({"mousemove", std::to_string(keys[i].cx()), std::to_string(keys[i].cy()), "click", "1"});
        ASSERT_TRUE(wait_until([&] { return events("Click").size() == i + 1; }, 10s)) << "no click on " << kKeys[i];
    }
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
    expect_own_labels(logged, GetParam());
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
