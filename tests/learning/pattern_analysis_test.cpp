/*
 * Checks the analysis that turns recorded steps into a behavior pattern: naming the app in each
 * title, classifying the task, bucketing the hour, comparing app sequences and turning similarity
 * and recording count into a confidence. Table tests call each helper alone. The DerivePattern
 * tests pass fixed steps and times to derive_pattern together with earlier patterns, which decide
 * recording count, stability, confidence and variables.
 */
#include <gtest/gtest.h>

#include "common/json.hpp"
#include "learning/pattern_analysis.hpp"
#include "temp_home.hpp"

namespace pv::test {
namespace {

using learning::app_sequence_similarity;
using learning::BehaviorPattern;
using learning::BehaviorStep;
using learning::classify_task_type;
using learning::confidence_for;
using learning::find_dominant_app;
using learning::PatternInputs;
using learning::time_of_day_bucket;

// Matching is by substring and ignores case: "Barcode Maker" is Coding through "code", and
// "MICROSOFT EXCEL" still counts as Excel; no keyword hit, including the empty name, gives General
// Task.
TEST(ClassifyTaskType, KeywordTable) {
    struct Case {
        const char* app;
        const char* type;
    } cases[] = {
        {"Visual Studio Code", "Coding"}, {"Google Chrome", "Research"},   {"Unknown", "General Task"},
        {"WhatsApp", "Communication"},    {"Arc", "Research"},             {"Microsoft Word", "Writing"},
        {"Finder", "File Management"},    {"DaVinci Resolve", "Video Editing"}, {"Figma", "Design"},
        {"Excel", "Data Analysis"},       {"Spotify", "Media"},            {"Research Notes", "Research"},
        {"Password Safe", "Writing"},     {"Barcode Maker", "Coding"},     {"", "General Task"},
        // Keyword groups are tried in table order: "code" (Coding) before "docs" (Writing).
        {"Code Docs", "Coding"},          {"MICROSOFT EXCEL", "Data Analysis"},
    };
    for (const Case& c : cases) EXPECT_EQ(classify_task_type(c.app), c.type) << c.app;
}

// Hours 0–5 and 21–23 are Night, 6–11 Morning, 12–16 Afternoon and 17–20 Evening.
TEST(TimeOfDay, Buckets) {
    const char* expect[24] = {"Night",   "Night",     "Night",     "Night",     "Night",     "Night",
                              "Morning", "Morning",   "Morning",   "Morning",   "Morning",   "Morning",
                              "Afternoon", "Afternoon", "Afternoon", "Afternoon", "Afternoon", "Evening",
                              "Evening", "Evening",   "Evening",   "Night",     "Night",     "Night"};
    for (int h = 0; h < 24; ++h) EXPECT_EQ(time_of_day_bucket(h), expect[h]) << h;
}

// The app is the text after " - ", or the whole title without one, so "z - " yields an empty name;
// the two excluded names are dropped and consecutive repeats are kept.
TEST(AppSequence, DropsExcludedNamesAndLeavesRepeatsToTheCaller) {
    std::vector<BehaviorStep> steps = {step("x - A"), step("Program Manager"), step("A"), step("y - B"),
                                       step("Parvolin"), step("z - ")};
    EXPECT_EQ(app_sequence_of_steps(steps), (std::vector<std::string>{"A", "A", "B", ""}));
}

// Durations add up per app (A: 100 + 100 = 200 beats B: 150); equal totals keep the app seen
// first; excluded names never win, even with more time, and if only they remain the result is
// Unknown.
TEST(DominantApp, LongestTotalFirstOnTieUnknownWhenAllExcluded) {
    EXPECT_EQ(find_dominant_app({step("A", "read", 100), step("B", "read", 150), step("A", "read", 100)}), "A");
    EXPECT_EQ(find_dominant_app({step("A", "read", 100), step("B", "read", 100)}), "A");
    EXPECT_EQ(find_dominant_app({step("B", "read", 0), step("Program Manager", "read", 100)}), "B");
    EXPECT_EQ(find_dominant_app({step("Program Manager"), step("Parvolin")}), "Unknown");
}

// Each similarity is also passed to confidence_for with two recordings: 1.0 and 0.85 give 0.7,
// 0.55 gives 0.6, and 0.3 or 0 give 0.4; an empty pattern sequence scores 0.
TEST(Similarity, Table) {
    struct Case {
        std::vector<std::string> p, s;
        float sim;
        float confidence_at_two;
        const char* confidence_text;
    } cases[] = {
        {{"A", "B"}, {"A", "B"}, 1.0f, 0.7f, "0.7"},
        {{"A", "B"}, {"B", "A"}, 0.3f, 0.4f, "0.4"},
        {{"A", "B", "C"}, {"A", "C"}, 0.55f, 0.6f, "0.6"},
        {{"A"}, {"B"}, 0.0f, 0.4f, "0.4"},
        {{"A", "B"}, {"A", "B", "C", "D"}, 0.85f, 0.7f, "0.7"},
        {{}, {"A"}, 0.0f, 0.4f, "0.4"},
    };
    for (const Case& c : cases) {
        float sim = app_sequence_similarity(c.p, c.s);
        EXPECT_EQ(sim, c.sim);
        float conf = confidence_for(sim, 2);
        EXPECT_EQ(conf, c.confidence_at_two);
        // format_f32 prints the float in its short form, so 0.7f reads "0.7" even though its exact
        // value is just below.
        EXPECT_EQ(json::format_f32(conf), c.confidence_text);
    }
}

// At two recordings a stability of exactly 0.7 stays at 0.6, while the next float up reaches 0.7;
// at full stability, 3 recordings give 0.8 and 5 give 1.0.
TEST(Confidence, RulesAndBoundaries) {
    struct Case {
        float stability;
        std::uint32_t n;
        const char* text;
    } cases[] = {
        {1.0f, 3, "0.8"},  {1.0f, 5, "1.0"},  {0.55f, 7, "0.8"}, {0.3f, 9, "0.1"},
        {0.65f, 3, "0.65"}, {0.7f, 2, "0.6"},  {0.4f, 2, "0.4"},  {0.70000005f, 2, "0.7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json::format_f32(confidence_for(c.stability, c.n)), c.text) << c.stability << " n=" << c.n;
    EXPECT_EQ(json::Value::from_f32_widened(confidence_for(1.0f, 2)).text, "0.699999988079071");
}

// Hour 9 makes the pattern Morning; id_time spells the id 20250305090712345 field by field with
// milliseconds last; recorded_time supplies recorded_at, shown to the minute.
PatternInputs inputs(std::optional<std::string> hint = std::nullopt) {
    PatternInputs in;
    in.task_hint = std::move(hint);
    in.local_hour = 9;
    in.id_time = {2025, 3, 5, 9, 7, 12, 345};
    in.recorded_time = {2025, 3, 5, 9, 7, 13, 0};
    return in;
}

// Notepad for 4000 ms then Chrome for 2000 ms: Notepad is dominant and the total is 6000 ms.
std::vector<BehaviorStep> example_steps() {
    BehaviorStep a = step("Editor - Notepad", "type", 4000);
    a.typed_text = "h";
    BehaviorStep b = step("Chrome", "click", 2000);
    return {a, b};
}

class DerivePattern : public TempHome {};

// Against an empty store: count 1, stability 1.0, confidence 0.5, and the name is time of day,
// task type, then "Session".
TEST_F(DerivePattern, WorkedExampleAgainstEmptyStore) {
    BehaviorPattern p = derive_pattern(example_steps(), inputs(), {});
    EXPECT_EQ(p.id, "20250305090712345");
    EXPECT_EQ(p.recorded_at, "05 Mar 2025, 09:07");
    EXPECT_EQ(p.app_sequence, (std::vector<std::string>{"Notepad", "Chrome"}));
    EXPECT_EQ(p.dominant_app, "Notepad");
    EXPECT_EQ(p.task_type, "General Task");
    EXPECT_EQ(p.time_of_day, "Morning");
    EXPECT_EQ(p.auto_name, "Morning General Task Session");
    EXPECT_EQ(p.total_duration_ms, 6000u);
    EXPECT_EQ(p.recording_count, 1u);
    EXPECT_EQ(p.stability_score, 1.0f);
    EXPECT_EQ(p.confidence, 0.5f);
    EXPECT_TRUE(p.variables.empty());
    EXPECT_FALSE(p.task_hint.has_value());
}

// old matches the task type and dominant app, so it is similar, but other is not, which gives
// count 2; equal sequences give stability 1.0 and confidence 0.7, and each of old's typed texts
// that differs from "abd" becomes an input variable.
TEST_F(DerivePattern, SimilarPatternGivesVariablesAndScores) {
    BehaviorPattern old = pattern("1", 0.5f);
    old.task_type = "General Task";
    old.dominant_app = "Notepad";
    old.app_sequence = {"Notepad", "Chrome"};
    BehaviorStep typed = step("Editor - Notepad", "type");
    typed.typed_text = "abc";
    BehaviorStep same = step("Editor - Notepad", "type");
    same.typed_text = "h";
    old.steps = {typed, same};
    BehaviorPattern other = old;
    other.dominant_app = "Chrome";  // another app: not similar

    std::vector<BehaviorStep> steps = example_steps();
    steps[0].typed_text = "abd";
    BehaviorPattern p = derive_pattern(steps, inputs(), {old, other});
    EXPECT_EQ(p.recording_count, 2u);
    EXPECT_EQ(p.stability_score, 1.0f);
    EXPECT_EQ(json::format_f32(p.confidence), "0.7");
    EXPECT_EQ(p.variables, (std::vector<std::string>{"input: 'abc' \u2192 'abd'", "input: 'h' \u2192 'abd'"}));
}

// Titles containing "Google Search" make search_query a variable, even though two similar patterns
// supply it.
TEST_F(DerivePattern, SearchQueryVariable) {
    BehaviorPattern old = pattern("1", 0.5f, {step("cats - Google Search - Chrome")});
    old.dominant_app = "Chrome";
    old.task_type = "Research";
    BehaviorPattern twin = old;
    BehaviorPattern p = derive_pattern({step("dogs - Google Search - Chrome"), step("birds - Google Search - Chrome")},
                                       inputs(), {old, twin});
    // Each similar pattern adds it once; neighbouring repeats are then removed.
    EXPECT_EQ(p.variables, (std::vector<std::string>{"search_query"}));
}

// With a hint, even a blank one, the hinted pattern is the one chosen despite its other type and
// app; a blank hint keeps the generated name, while " Invoices " becomes the name untrimmed.
TEST_F(DerivePattern, BlankHintNamesNothingButSelectsByHint) {
    BehaviorPattern by_hint = pattern("1", 0.5f);
    by_hint.task_hint = "  ";
    by_hint.task_type = "Other";
    by_hint.dominant_app = "Other";
    BehaviorPattern by_type = pattern("2", 0.5f);
    by_type.dominant_app = "Notepad";
    by_type.task_type = "General Task";
    BehaviorPattern p = derive_pattern(example_steps(), inputs("  "), {by_hint, by_type});
    EXPECT_EQ(p.auto_name, "Morning General Task Session");
    EXPECT_EQ(p.task_hint, std::optional<std::string>("  "));
    EXPECT_EQ(p.recording_count, 2u);
    // The hinted pattern has no app sequence: similarity 0, the third rule.
    EXPECT_EQ(p.stability_score, 0.0f);
    EXPECT_EQ(json::format_f32(p.confidence), "0.4");

    BehaviorPattern named = derive_pattern(example_steps(), inputs(" Invoices "), {});
    EXPECT_EQ(named.auto_name, " Invoices ");
}

// Every step is excluded, so the sequence is empty; the old Unknown pattern still counts as
// similar, and comparing against an empty sequence gives stability 0.
TEST_F(DerivePattern, AllStepsExcluded) {
    BehaviorPattern old = pattern("1", 0.5f);
    old.dominant_app = "Unknown";
    old.app_sequence = {"Unknown"};
    BehaviorPattern p = derive_pattern({step("Program Manager"), step("x - Parvolin")}, inputs(), {old});
    EXPECT_EQ(p.dominant_app, "Unknown");
    EXPECT_EQ(p.task_type, "General Task");
    EXPECT_TRUE(p.app_sequence.empty());
    EXPECT_EQ(p.recording_count, 2u);
    EXPECT_EQ(p.stability_score, 0.0f);
}

}  // namespace
}  // namespace pv::test
