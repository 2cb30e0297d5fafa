#include "replay/brain_choice.hpp"

#include <gtest/gtest.h>

namespace pv::test {
namespace {

using replay::choose_brain_rule;

learning::BrainRule rule(std::string app, std::optional<std::string> target, float confidence,
                         std::string action = "click") {
    learning::BrainRule r;
    r.trigger_app = std::move(app);
    r.action_type = std::move(action);
    r.action_target = std::move(target);
    r.success_count = 1;
    r.confidence = confidence;
    return r;
}

std::optional<std::string> chosen(const std::vector<learning::BrainRule>& rules, const std::string& app,
                                  const std::vector<std::string>& texts = {}, const std::string& goal = "") {
    std::vector<ai::ScreenLabel> labels;
    for (auto& t : texts) labels.push_back({t, 1, 1});
    auto best = choose_brain_rule(rules, app, labels, goal);
    if (!best) return std::nullopt;
    return best->action_target.value_or("<no target>");
}

TEST(ChooseBrainRule, BelowThreeTenthsIsNeverUsed) {
    EXPECT_EQ(chosen({rule("Notepad", "Save", 0.29f)}, "Notepad", {"Save"}, "Notepad"), std::nullopt);
    EXPECT_EQ(chosen({rule("Notepad", "Save", 0.3f)}, "Notepad"), "Save");
}

TEST(ChooseBrainRule, OnlyRulesOfTheApplicationCount) {
    EXPECT_EQ(chosen({rule("Calculator", "=", 0.9f)}, "Notepad"), std::nullopt);
    // The step's application name contains the rule's, in lowercase.
    EXPECT_EQ(chosen({rule("notepad", "Save", 0.5f)}, "Notepad++"), "Save");
    EXPECT_EQ(chosen({rule("Notepad++", "Save", 0.5f)}, "Notepad"), std::nullopt);
    // An empty trigger is contained in every name.
    EXPECT_EQ(chosen({rule("", "Save", 0.5f)}, "Notepad"), "Save");
}

TEST(ChooseBrainRule, EqualScoresKeepTheEarlierRule) {
    EXPECT_EQ(chosen({rule("Notepad", "First", 0.6f), rule("Notepad", "Second", 0.6f)}, "Notepad"), "First");
    EXPECT_EQ(chosen({rule("Notepad", "First", 0.6f), rule("Notepad", "Second", 0.61f)}, "Notepad"), "Second");
}

TEST(ChooseBrainRule, ARecognisedTargetAndTheGoalRaiseTheScoreInSinglePrecision) {
    const std::string app = "Windows Media Player";
    // 0.5 x 1.5 = 0.75 beats a plain 0.74 but not a plain 0.76.
    EXPECT_EQ(chosen({rule(app, "Play", 0.74f), rule(app, "Pause", 0.5f)}, app, {"pause"}), "Pause");
    EXPECT_EQ(chosen({rule(app, "Play", 0.76f), rule(app, "Pause", 0.5f)}, app, {"pause"}), "Play");
    // Several matching texts raise it once: 0.75, not 1.125.
    EXPECT_EQ(chosen({rule(app, "Play", 0.76f), rule(app, "Pause", 0.5f)}, app, {"Pause", "PAUSE", "Paus"}), "Play");
    // In single precision 0.5 x 1.5 x 1.2 is 0.90000004, one step above the float nearest 0.9:
    // it beats a plain 0.9 and ties with a plain 0.90000004 (the earlier rule stays).
    const float boosted = 0.75f * 1.2f;
    // "Player" holds no "media", so the plain rules get no goal bonus.
    EXPECT_EQ(chosen({rule("Player", "Play", 0.9f), rule(app, "Pause", 0.5f)}, app, {"Pause"}, "Media"), "Pause");
    EXPECT_EQ(chosen({rule(app, "Pause", 0.5f), rule("Player", "Play", boosted)}, app, {"Pause"}, "Media"), "Pause");
    EXPECT_EQ(chosen({rule("Player", "Play", boosted), rule(app, "Pause", 0.5f)}, app, {"Pause"}, "Media"), "Play");
    // The goal counts only when the trigger contains it.
    EXPECT_EQ(chosen({rule("Notepad", "Save", 0.55f), rule(app, "Pause", 0.5f)}, "Notepad " + app, {}, "Media"),
              "Pause");
}

TEST(ChooseBrainRule, TheTwoWayTestAppliesToRecognisedTexts) {
    // The recognised text "S" lies inside the target "Save".
    EXPECT_EQ(chosen({rule("Notepad", "Open", 0.7f), rule("Notepad", "Save", 0.5f)}, "Notepad", {"S"}), "Save");
    // A rule without a target gets no bonus but can still be the best.
    EXPECT_EQ(chosen({rule("Notepad", std::nullopt, 0.8f), rule("Notepad", "Save", 0.5f)}, "Notepad", {"Save"}),
              "<no target>");
}

TEST(ChooseBrainRule, TheActionTypePlaysNoPart) {
    EXPECT_EQ(chosen({rule("Notepad", "Body", 0.8f, "read"), rule("Notepad", "Save", 0.5f)}, "Notepad"), "Body");
}

}  // namespace
}  // namespace pv::test
