/*
 * Tests the step builder by feeding raw JSON event lines through parse_event_lines and then
 * build_steps. A window change opens a step, and the keys, clicks and scrolls that follow are
 * folded into that step. A step's duration runs until the next step opens or until the last event
 * of the log. One table test checks the last step against several rules, and separate tests cover
 * click position, URL handling, typed keys and UTF-8 backspacing.
 */
#include <gtest/gtest.h>

#include "learning/steps.hpp"
#include "recording/event_lines.hpp"

namespace pv::test {
namespace {

using learning::BehaviorStep;
using learning::build_steps;
using learning::utf8_pop_back;

// Chains the parser and the builder so that each case can be written as plain log text.
std::vector<BehaviorStep> steps_of(const std::string& log) {
    return build_steps(recording::parse_event_lines(log));
}

TEST(BuildSteps, WorkedExampleGivesTwoSteps) {
    // Backspace removes the typed "i" and Enter adds no text, so the typed text is "h". The first
    // step lasts 5000 - 1000 = 4000, and the second runs to the scroll at 7000, giving 2000.
    auto steps = steps_of(
        R"({"type":"WindowChange","title":"Editor - Notepad","url":null,"ts":1000})"
        "\n"
        R"({"type":"Key","key":"h","ts":1100})"
        "\n"
        R"({"type":"Key","key":"i","ts":1200})"
        "\n"
        R"({"type":"Key","key":"Backspace","ts":1300})"
        "\n"
        R"({"type":"Key","key":"Enter","ts":1400})"
        "\n"
        R"({"type":"WindowChange","title":"Chrome","url":null,"ts":5000})"
        "\n"
        R"({"type":"Click","x":10.5,"y":20,"button":"left","ts":6000,"label":"OK"})"
        "\n"
        R"({"type":"Click","x":1.0,"y":2.0,"button":"right","ts":6500,"label":null})"
        "\n"
        R"({"type":"Scroll","delta":-1,"ts":7000})"
        "\n");
    ASSERT_EQ(steps.size(), 2u);
    BehaviorStep first;
    first.ts = 1000;
    first.duration_ms = 4000;
    first.window_title = "Editor - Notepad";
    first.action_type = "type";
    first.typed_text = "h";
    EXPECT_EQ(steps[0], first);

    BehaviorStep second;
    second.ts = 5000;
    second.duration_ms = 2000;
    second.window_title = "Chrome";
    // The right click is counted apart from click_count, and its null label adds nothing. The
    // position comes from the left click at 10.5, 20.
    second.action_type = "click";
    second.click_count = 1;
    second.right_click_count = 1;
    second.scroll_count = 1;
    second.click_labels = {"OK"};
    second.click_x = 10.5;
    second.click_y = 20.0;
    EXPECT_EQ(steps[1], second);
}

// count is the expected number of steps. The other expectations are checked only on the last step.
struct StepCase {
    const char* name;
    std::string log;
    std::size_t count;
    std::string action;       // of the last step
    std::uint32_t scrolls;
    std::uint32_t clicks;
    std::uint64_t duration;   // of the last step
};

// Opens a step titled "A - App" at ts 1000, so durations in the table are measured from 1000.
const std::string kWc = R"({"type":"WindowChange","title":"A - App","ts":1000})" "\n";

class StepTable : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTable, LastStep) {
    const StepCase& c = GetParam();
    auto steps = steps_of(c.log);
    ASSERT_EQ(steps.size(), c.count) << c.name;
    // With no steps there is no last step to inspect.
    if (c.count == 0) return;
    const BehaviorStep& s = steps.back();
    EXPECT_EQ(s.action_type, c.action) << c.name;
    EXPECT_EQ(s.scroll_count, c.scrolls) << c.name;
    EXPECT_EQ(s.click_count, c.clicks) << c.name;
    EXPECT_EQ(s.duration_ms, c.duration) << c.name;
}

// Each case is named after the rule it pins down. For example, "away scrolls" ends at 2500, giving
// 2500 - 1000 = 1500 with no scroll counted and the action left as "read".
INSTANTIATE_TEST_SUITE_P(
    Rules, StepTable,
    ::testing::Values(
        StepCase{"negative scrolls make a scroll step",
                 kWc + R"({"type":"Scroll","delta":-2,"ts":2000})" "\n" R"({"type":"Scroll","delta":-1,"ts":3000})",
                 1, "scroll", 2, 0, 2000},
        StepCase{"away scrolls are not counted",
                 kWc + R"({"type":"Scroll","delta":3,"ts":2000})" "\n" R"({"type":"Scroll","delta":0,"ts":2500})",
                 1, "read", 0, 0, 1500},
        StepCase{"fraction, missing and huge deltas count",
                 kWc + R"({"type":"Scroll","delta":1.0,"ts":2000})" "\n" R"({"type":"Scroll","ts":2000})" "\n" +
                     R"({"type":"Scroll","delta":9223372036854775808,"ts":2000})" "\n" +
                     R"({"type":"Scroll","delta":"1","ts":2000})",
                 1, "scroll", 4, 0, 1000},
        StepCase{"right and middle clicks alone are read",
                 kWc + R"({"type":"Click","button":"right","x":1,"y":1,"ts":2000})" "\n" +
                     R"({"type":"Click","button":"middle","x":1,"y":1,"ts":2000})",
                 1, "read", 0, 0, 1000},
        StepCase{"missing button counts as left",
                 kWc + R"({"type":"Click","x":1,"y":1,"ts":2000})", 1, "click", 0, 1, 1000},
        StepCase{"keys before the first window change leave no trace",
                 R"({"type":"Key","key":"a","ts":500})" "\n" + kWc, 1, "read", 0, 0, 0},
        StepCase{"no window change, no step", R"({"type":"Key","key":"a","ts":500})", 0, "", 0, 0, 0},
        StepCase{"empty title opens a step never emitted",
                 kWc + R"({"type":"WindowChange","title":"","ts":3000})" "\n" R"({"type":"Key","key":"a","ts":4000})",
                 1, "read", 0, 0, 2000},
        StepCase{"a last line without time makes the duration 0",
                 kWc + R"({"type":"Key","key":"a","ts":4000})" "\n" "null", 1, "type", 0, 0, 0},
        StepCase{"window change without ts opens no real step",
                 kWc + R"({"type":"WindowChange","title":"B","ts":-5})" "\n" R"({"type":"Key","key":"x","ts":9000})",
                 1, "read", 0, 0, 0},
        StepCase{"typing beats clicks",
                 kWc + R"({"type":"Click","x":1,"y":1,"ts":2000})" "\n" R"({"type":"Key","key":"q","ts":2100})",
                 1, "type", 0, 1, 1100}));

// Repeating the same title still closes the first step (2000 - 1000 = 1000) and opens a new one.
TEST(BuildSteps, SameTitleTwiceMakesTwoSteps) {
    auto steps = steps_of(kWc + R"({"type":"WindowChange","title":"A - App","ts":2000})" "\n");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].duration_ms, 1000u);
}

TEST(BuildSteps, PositionIsTakenByTheFirstClickWithNumericX) {
    // The first click has no x and the second has button "other" with x 3, so it sets the
    // position. The right click is not in the count of 3, but its label "B" is kept beside the
    // left click's "B". The empty label is dropped.
    auto steps = steps_of(kWc + R"({"type":"Click","y":7,"button":"left","ts":2000})" "\n" +
                          R"({"type":"Click","x":3,"y":4,"button":"other","ts":2100,"label":""})" "\n" +
                          R"({"type":"Click","x":9,"y":9,"button":"left","ts":2200,"label":"B"})" "\n" +
                          R"({"type":"Click","button":"right","ts":2300,"label":"B"})");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].click_count, 3u);
    EXPECT_EQ(steps[0].click_x, 3.0);
    EXPECT_EQ(steps[0].click_y, 4.0);
    EXPECT_EQ(steps[0].click_labels, (std::vector<std::string>{"B", "B"}));
}

TEST(BuildSteps, UrlAndKeyRules) {
    // An empty url stays an empty string rather than becoming null. The space and "7" are typed.
    // The numeric key, the missing key and the named key "Comma" add nothing.
    auto steps = steps_of(R"({"type":"WindowChange","title":"T","url":"","ts":10})" "\n" +
                          std::string(R"({"type":"Key","key":" ","ts":11})") + "\n" +
                          R"({"type":"Key","key":5,"ts":12})" "\n" + R"({"type":"Key","ts":12})" "\n" +
                          R"({"type":"Key","key":"Comma","ts":13})" "\n" + R"({"type":"Key","key":"7","ts":14})");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].url, std::optional<std::string>(""));
    EXPECT_EQ(steps[0].typed_text, std::optional<std::string>(" 7"));
}

// A two-byte é and a four-byte emoji are each removed whole, and an empty string stays empty.
TEST(Utf8PopBack, RemovesWholeCharacter) {
    std::string s = "a\xC3\xA9";
    utf8_pop_back(s);
    EXPECT_EQ(s, "a");
    std::string e;
    utf8_pop_back(e);
    EXPECT_EQ(e, "");
    std::string emoji = "x\xF0\x9F\x98\x80";
    utf8_pop_back(emoji);
    EXPECT_EQ(emoji, "x");
}

}  // namespace
}  // namespace pv::test
