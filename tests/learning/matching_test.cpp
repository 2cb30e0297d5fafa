/*
 * Checks how a window title and typed text are matched against stored behavior patterns. The table
 * drives best_pattern_match with in-memory patterns. The Matching fixture writes pattern files so
 * that match_pattern and watch_patterns_for_window read them from disk. The rows fit this score:
 * half the confidence times the share of step titles that match, plus 0.3 of the confidence when
 * typed text matches.
 */
#include <gtest/gtest.h>

#include "core/app_state.hpp"
#include "core/command.hpp"
#include "learning/matching.hpp"
#include "learning/pattern_store.hpp"
#include "temp_home.hpp"

namespace pv::test {
namespace {

using learning::BehaviorPattern;
using learning::BehaviorStep;
using learning::best_pattern_match;
using learning::match_pattern;
using learning::watch_patterns_for_window;

// Builds a "type" step that carries recorded typed text, so the typed-text part of the score can
// be exercised.
BehaviorStep typed_step(std::string title, std::string typed) {
    BehaviorStep s = step(std::move(title), "type");
    s.typed_text = std::move(typed);
    return s;
}

// One row: the patterns to search, the title and text to match, and the expected winner id and
// score; the score is unused when no winner is expected.
struct MatchCase {
    const char* name;
    std::vector<BehaviorPattern> patterns;
    std::string title, typed;
    std::optional<std::string> winner;  // id
    float score;
};

// Worked row: 0.3 confidence with a matching title and typed text scores 0.3 × 0.5 + 0.3 × 0.3 =
// 0.24; with titles alone it scores 0.15 and gives no match.
TEST(BestPatternMatch, Table) {
    MatchCase cases[] = {
        {"below the confidence floor", {pattern("a", 0.29f, {step("T")})}, "T", "", std::nullopt, 0},
        {"0.3 with titles only scores 0.15: no match", {pattern("a", 0.3f, {step("T")})}, "T", "", std::nullopt, 0},
        {"0.3 with titles and typed text", {pattern("a", 0.3f, {typed_step("T", "t")})}, "T", "t", "a", 0.24000001f},
        {"two of four titles", {pattern("a", 0.8f, {step("Mail"), step("x"), step("Mail 2"), step("y")})}, "Mail",
         "", "a", 0.2f},
        {"both directions of the title test",
         {pattern("a", 1.0f, {step("Mail"), step("Inbox - Mail - Draft")})}, "Inbox - Mail", "", "a", 0.5f},
        {"empty title: highest confidence, first on tie",
         {pattern("a", 0.4f, {step("x")}), pattern("b", 0.9f, {step("y")}), pattern("c", 0.9f, {step("z")})}, "",
         "", "b", 0.45f},
        {"typed text one direction only",
         {pattern("a", 1.0f, {typed_step("zzz", "wor")}), pattern("b", 1.0f, {typed_step("zzz", "hello world")})},
         "T", "world", "b", 0.3f},
        {"empty typed text never adds", {pattern("a", 1.0f, {typed_step("zzz", "x")})}, "T", "", std::nullopt, 0},
        {"equal scores: the first wins", {pattern("a", 0.8f, {step("T")}), pattern("b", 0.8f, {step("T")})}, "T",
         "", "a", 0.4f},
        {"no steps scores 0", {pattern("a", 1.0f)}, "T", "", std::nullopt, 0},
        {"empty step title matches every title", {pattern("a", 0.5f, {step("")})}, "Anything", "", "a", 0.25f},
    };
    for (const MatchCase& c : cases) {
        auto best = best_pattern_match(c.title, c.typed, c.patterns);
        // ASSERT stops the whole test at a row that disagrees on whether there is a match, so the
        // dereferences below only run when both sides have one.
        ASSERT_EQ(best.has_value(), c.winner.has_value()) << c.name;
        if (!best) continue;
        EXPECT_EQ(best->pattern->id, *c.winner) << c.name;
        // Exact float equality is intended; rows give the float the scorer yields, such as
        // 0.24000001f.
        EXPECT_EQ(best->score, c.score) << c.name;
    }
}

// Widening prints the double value of the float score, exposing its binary error.
TEST(BestPatternMatch, WidenedScores) {
    std::vector<BehaviorPattern> ps = {pattern("a", 0.3f, {typed_step("T", "t")})};
    EXPECT_EQ(json::Value::from_f32_widened(best_pattern_match("T", "t", ps)->score).text, "0.24000000953674316");
    ps = {pattern("a", 0.8f, {step("T"), step("x"), step("T"), step("y")})};
    EXPECT_EQ(json::Value::from_f32_widened(best_pattern_match("T", "", ps)->score).text, "0.20000000298023224");
}

class Matching : public TempHome {
protected:
    core::AppState state;
    Runtime runtime;
    core::CallEnv env{state, desktop, runtime, nullptr};
    // Stores p as its own file named by its id.
    void store(const BehaviorPattern& p) { put(patterns() / (p.id + ".json"), write_behavior_pattern(p)); }
};

TEST_F(Matching, MatchPatternReply) {
    // An empty store replies the JSON text null, not an error.
    EXPECT_EQ(*match_pattern(env, "T", ""), "null");
    BehaviorPattern p = pattern("p1", 0.9f, {step("Editor - T")});
    p.stability_score = 0.55f;
    p.variables = {"search_query"};
    p.task_type = "Coding";
    store(p);
    // Keys come in alphabetical order; "T" lies inside the only step title, so confidence is 0.9 ×
    // 0.5 = 0.45, printed widened.
    EXPECT_EQ(*match_pattern(env, "T", ""),
              R"({"confidence":0.44999998807907104,"pattern_id":"p1","stability":0.550000011920929,)"
              R"("task":"Morning Coding Session","task_type":"Coding","variables":["search_query"]})");
}

// Only scores above 0.3 reach the shared last_match slot, and later weaker or absent matches leave
// it alone.
TEST_F(Matching, WatchKeepsOnlyMatchesAboveThePoint3) {
    auto slot = state.last_match;
    store(pattern("a", 0.6f, {step("T")}));  // 0.3 exactly: not stored
    watch_patterns_for_window(desktop.data, "T", slot);
    EXPECT_FALSE(slot->snapshot().has_value());

    BehaviorPattern strong = pattern("b", 0.8f, {step("T")});
    strong.auto_name = "Strong";
    store(strong);
    watch_patterns_for_window(desktop.data, "T", slot);
    ASSERT_TRUE(slot->snapshot().has_value());
    EXPECT_EQ(slot->snapshot()->task, "Strong");
    // 0.8 × 0.5 with the only title matched gives 0.4.
    EXPECT_EQ(slot->snapshot()->confidence, 0.4f);

    // A weaker or missing match leaves the earlier one.
    watch_patterns_for_window(desktop.data, "Nothing like it", slot);
    EXPECT_EQ(slot->snapshot()->task, "Strong");
}

}  // namespace
}  // namespace pv::test
