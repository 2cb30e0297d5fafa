/*
 * Tests the rule store built from behavior patterns. merge_patterns folds each pattern's steps
 * into rules keyed by app, action and target; build_brain and rebuild_brain merge the stored
 * patterns and write the brain file; record_rule_success and record_rule_failure adjust one stored
 * rule's counters in place. A new rule takes half its pattern's confidence, and an updated one
 * takes success / (success + fail) times it. Counter updates set the plain ratio and keep the
 * stored order. Each fixture test runs in a TempHome data folder.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/app_state.hpp"
#include "core/command.hpp"
#include "learning/brain.hpp"
#include "learning/brain_commands.hpp"
#include "learning/task_groups.hpp"
#include "temp_home.hpp"

namespace pv::test {
namespace {

using learning::BehaviorPattern;
using learning::BehaviorStep;
using learning::brain_path;
using learning::BrainKnowledge;
using learning::BrainRule;
using learning::build_brain;
using learning::get_brain_stats;
using learning::load_brain;
using learning::parse_display_date;
using learning::rebuild_brain;
using learning::record_rule_failure;
using learning::record_rule_success;
using learning::write_brain;

// Builds a step with the shared step helper and adds click labels; in the merge tests the first
// label becomes the rule's target.
BehaviorStep labelled(std::string title, std::string action, std::vector<std::string> labels) {
    BehaviorStep s = step(std::move(title), std::move(action));
    s.click_labels = std::move(labels);
    return s;
}

class Brain : public TempHome {
protected:
    core::AppState state;
    Runtime runtime;
    core::CallEnv env{state, desktop, runtime, nullptr};
    void store(const BehaviorPattern& p) { put(patterns() / (p.id + ".json"), write_behavior_pattern(p)); }
    // Lists the copies left beside the brain file when a rebuild finds it unreadable; only the
    // brain.json.bad- prefix is matched, whatever follows it.
    std::vector<std::filesystem::path> bad_files() {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(data()))
            if (e.path().filename().string().rfind("brain.json.bad-", 0) == 0) out.push_back(e.path());
        return out;
    }
};

TEST(BrainFile, GoldenForms) {
    EXPECT_EQ(write_brain({}), "{\n  \"rules\": [],\n  \"total_replays\": 0,\n  \"last_updated\": \"\"\n}");
    BrainKnowledge b;
    b.rules.push_back(BrainRule{"Notepad", {"Save", "OK"}, "click", "Save", std::nullopt, 1, 0, 0.4f});
    b.last_updated = "05 Mar 2025, 09:07";
    const char* text = R"({
  "rules": [
    {
      "trigger_app": "Notepad",
      "trigger_labels": [
        "Save",
        "OK"
      ],
      "action_type": "click",
      "action_target": "Save",
      "typed_text": null,
      "success_count": 1,
      "fail_count": 0,
      "confidence": 0.4
    }
  ],
  "total_replays": 0,
  "last_updated": "05 Mar 2025, 09:07"
})";
    EXPECT_EQ(write_brain(b), text);
    EXPECT_EQ(*json::decode_text<BrainKnowledge>(text), b);
    EXPECT_EQ(*json::decode_text<BrainKnowledge>(R"([[["Notepad",["Save","OK"],"click","Save",null,1,0,0.4]],0,"05 Mar 2025, 09:07"])"), b);
}

// One pattern at 0.8 is merged three times. Round one adds the rule at 0.5 x 0.8 = 0.4. Rounds two
// and three each count a success and set 2/2 x 0.8 and 3/3 x 0.8, both 0.8.
TEST(Merge, RepeatedRebuildOfOnePattern) {
    BrainKnowledge b;
    std::vector<BehaviorPattern> pats = {pattern("p", 0.8f, {labelled("Doc - Notepad", "click", {"Save"})})};
    const char* expect[] = {"0.4", "0.8", "0.8"};
    for (std::uint32_t round = 1; round <= 3; ++round) {
        merge_patterns(b, pats);
        ASSERT_EQ(b.rules.size(), 1u);
        EXPECT_EQ(b.rules[0].success_count, round);
        EXPECT_EQ(json::format_f32(b.rules[0].confidence), expect[round - 1]);
    }
}

// Eight steps give four rules. Step a shares app, action and target A with ab, so it only counts a
// success and ab's labels stay. none2 joins none, which keeps the first typed text. The desktop
// and self steps give no rule, and empty_app keeps an empty app name. A title's app is the part
// after its " - ", or the whole title when it has none.
TEST(Merge, RuleIdentityLabelsAndTypedText) {
    BehaviorStep ab = labelled("x - App", "click", {"A", "B"});
    BehaviorStep a = labelled("y - App", "click", {"A"});
    BehaviorStep read_a = labelled("App", "read", {"A"});
    BehaviorStep none = step("App", "click");
    none.typed_text = "";
    BehaviorStep none2 = step("App", "click");
    none2.typed_text = "later";
    BehaviorStep desktop = step("Program Manager", "click");
    BehaviorStep self = step("Main - Parvolin", "click");
    BehaviorStep empty_app = step("Title - ", "read");
    BrainKnowledge b;
    merge_patterns(b, {pattern("p", 1.0f, {ab, a, read_a, none, none2, desktop, self, empty_app})});
    ASSERT_EQ(b.rules.size(), 4u);
    // Sorted by confidence: the rule updated once (1.0) first, then the new ones (0.5) in order.
    EXPECT_EQ(b.rules[0].action_target, std::optional<std::string>("A"));
    EXPECT_EQ(b.rules[0].trigger_labels, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(b.rules[0].success_count, 2u);
    EXPECT_EQ(b.rules[1].action_type, "click");
    EXPECT_FALSE(b.rules[1].action_target.has_value());
    EXPECT_EQ(b.rules[1].typed_text, std::optional<std::string>(""));
    EXPECT_EQ(b.rules[1].success_count, 2u);
    EXPECT_EQ(b.rules[2].action_type, "read");
    EXPECT_EQ(b.rules[3].trigger_app, "");
    EXPECT_EQ(b.rules[0].confidence, 1.0f);
    EXPECT_EQ(b.rules[1].confidence, 1.0f);
    EXPECT_EQ(b.rules[2].confidence, 0.5f);
}

TEST(Merge, VectorsAndStableOrder) {
    BrainKnowledge b;
    b.rules.push_back(BrainRule{"App", {}, "click", "T", std::nullopt, 1, 1, 0.1f});
    b.rules.push_back(BrainRule{"Z1", {}, "read", std::nullopt, std::nullopt, 1, 0, 0.35f});
    b.rules.push_back(BrainRule{"Z2", {}, "read", std::nullopt, std::nullopt, 1, 0, 0.35f});
    merge_patterns(b, {pattern("p", 0.55f, {labelled("App", "click", {"T"})}),
                       pattern("q", 0.7f, {step("New", "read")})});
    ASSERT_EQ(b.rules.size(), 4u);
    EXPECT_EQ(b.rules[0].trigger_app, "App");
    EXPECT_EQ(json::format_f32(b.rules[0].confidence), "0.36666667");  // 2 / 3 x 0.55
    EXPECT_EQ(b.rules[1].trigger_app, "Z1");
    EXPECT_EQ(b.rules[2].trigger_app, "Z2");
    EXPECT_EQ(b.rules[3].trigger_app, "New");
    EXPECT_EQ(json::Value::from_f32_widened(b.rules[3].confidence).text, "0.3499999940395355");
}

// A success count already at the uint32 maximum stays there rather than wrapping, and the ratio
// stays 1.0.
TEST(Merge, CountsSaturate) {
    BrainKnowledge b;
    b.rules.push_back(BrainRule{"App", {}, "read", std::nullopt, std::nullopt, 4294967295u, 0, 1.0f});
    merge_patterns(b, {pattern("p", 1.0f, {step("App")})});
    EXPECT_EQ(b.rules[0].success_count, 4294967295u);
    EXPECT_EQ(b.rules[0].confidence, 1.0f);
}

// With no brain file and no patterns, a build still writes a file with no rules, stamped with a
// date the display-date parser accepts.
TEST_F(Brain, BuildWithNothingStored) {
    auto reply = build_brain(env);
    ASSERT_TRUE(reply.ok());
    EXPECT_NE(reply->find("\"rules_count\":0"), std::string::npos) << *reply;
    BrainKnowledge b = *json::decode_text<BrainKnowledge>(get(brain_path(desktop.data)));
    EXPECT_TRUE(b.rules.empty());
    EXPECT_TRUE(parse_display_date(b.last_updated).has_value());
}

// Counters change only the click rule for App and T; the read rule with the same app and target
// stays equal. A success gives 2 / (2 + 0) = 1.0, written with its decimal point. A failure from
// the same start gives 1 / (1 + 1) = 0.5. Neither changes total_replays or last_updated.
TEST_F(Brain, CountersOnClickRules) {
    BrainKnowledge b;
    b.rules.push_back(BrainRule{"App", {}, "read", "T", std::nullopt, 1, 0, 0.5f});
    b.rules.push_back(BrainRule{"App", {}, "click", "T", std::nullopt, 1, 0, 0.4f});
    b.last_updated = "05 Mar 2025, 09:07";
    b.total_replays = 7;
    save_brain(desktop.data, b);
    record_rule_success(desktop.data, "App", "T");
    BrainKnowledge after = load_brain(desktop.data);
    EXPECT_EQ(after.rules[0], b.rules[0]);
    EXPECT_EQ(after.rules[1].success_count, 2u);
    EXPECT_NE(write_brain(after).find("\"confidence\": 1.0\n"), std::string::npos);
    EXPECT_EQ(after.rules[1].confidence, 1.0f);
    EXPECT_EQ(after.total_replays, 7u);
    EXPECT_EQ(after.last_updated, "05 Mar 2025, 09:07");

    save_brain(desktop.data, b);
    record_rule_failure(desktop.data, "App", "T");
    after = load_brain(desktop.data);
    EXPECT_EQ(after.rules[1].success_count, 1u);
    EXPECT_EQ(after.rules[1].fail_count, 1u);
    EXPECT_EQ(after.rules[1].confidence, 0.5f);
    // Stats list the stored order, out of confidence order until the next rebuild.
    EXPECT_NE(get_brain_stats(env)->find(R"("top_rules":[{"action":"read")"), std::string::npos);
}

// Rebuilds in one thread race successes in three, and no update may be lost. App ends at 1 + 3 x
// 10 = 31, and the rule from pattern p, counted once per rebuild, ends at 10.
TEST_F(Brain, ConcurrentWritersLoseNoUpdate) {
    BrainKnowledge b;
    b.rules.push_back(BrainRule{"App", {}, "click", "T", std::nullopt, 1, 0, 0.5f});
    save_brain(desktop.data, b);
    store(pattern("p", 0.8f, {labelled("Other", "read", {})}));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i) {
                if (t == 0)
                    (void)rebuild_brain(desktop.data, *desktop.platform.wall_clock);
                else
                    record_rule_success(desktop.data, "App", "T");
            }
        });
    for (auto& th : threads) th.join();
    BrainKnowledge after = load_brain(desktop.data);
    ASSERT_EQ(after.rules.size(), 2u);
    for (const BrainRule& r : after.rules) {
        std::uint32_t expected = r.trigger_app == "App" ? 31u : 10u;
        EXPECT_EQ(r.success_count, expected) << r.trigger_app;
    }
}

// A failure with no matching rule and no file still writes the empty brain file.
TEST_F(Brain, CounterWithoutRuleStillWritesTheFile) {
    record_rule_failure(desktop.data, "App", "T");
    EXPECT_EQ(get(brain_path(desktop.data)), write_brain({}));
}

// Compact stats sort their keys by name and widen the float confidence to its exact double digits.
// Of seven stored rules, the first five in stored order appear, A0 to A4.
TEST_F(Brain, StatsListFiveInStoredOrder) {
    EXPECT_EQ(*get_brain_stats(env), R"({"last_updated":"","rules_count":0,"top_rules":[],"total_replays":0})");
    BrainKnowledge b;
    for (int i = 0; i < 7; ++i)
        b.rules.push_back(BrainRule{"A" + std::to_string(i), {}, "click", std::nullopt, std::nullopt, 1, 0, 0.45f});
    b.rules[0].action_target = "Save";
    b.rules[0].fail_count = 2;
    b.last_updated = "x";
    save_brain(desktop.data, b);
    std::string stats = *get_brain_stats(env);
    EXPECT_EQ(stats.rfind(R"({"last_updated":"x","rules_count":7,"top_rules":[{"action":"click","app":"A0",)"
                          R"("confidence":0.44999998807907104,"fail":2,"success":1,"target":"Save"},{"action")",
                          0),
              0u)
        << stats;
    EXPECT_NE(stats.find("\"app\":\"A4\""), std::string::npos);
    EXPECT_EQ(stats.find("\"app\":\"A5\""), std::string::npos);
}

// An unparsable brain file is copied aside unchanged and replaced by a rebuild from the stored
// pattern, whose new rule gets 0.5 x 0.8 = 0.4; the file then decodes to the returned value.
TEST_F(Brain, InvalidFileIsKeptAsideAndRebuiltFromPatterns) {
    put(brain_path(desktop.data), "{\"rules\": [");
    store(pattern("p", 0.8f, {labelled("App", "click", {"Save"})}));
    BrainKnowledge b = rebuild_brain(desktop.data, *desktop.platform.wall_clock);
    ASSERT_EQ(b.rules.size(), 1u);
    EXPECT_EQ(b.rules[0].confidence, 0.4f);
    auto bad = bad_files();
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(get(bad[0]), "{\"rules\": [");
    EXPECT_EQ(*json::decode_text<BrainKnowledge>(get(brain_path(desktop.data))), b);
}

}  // namespace
}  // namespace pv::test
