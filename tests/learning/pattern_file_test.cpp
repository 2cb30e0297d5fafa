/*
 * Checks the file form of a behavior pattern: writing must reproduce the golden text byte for
 * byte, and reading accepts the keyed object or the same values as a positional array. The reader
 * table sets out what the strict parser refuses, from duplicate keys and out-of-range numbers to
 * bad UTF-8. The export writer is checked as a pretty-printed array that reads back whole.
 */
#include <gtest/gtest.h>

#include "learning/behavior_pattern.hpp"

namespace pv::test {
namespace {

using learning::BehaviorPattern;
using learning::BehaviorStep;
using learning::parse_behavior_pattern;
using learning::write_pattern_export;

// The exact bytes expected from the writer: two-space indentation, keys in this order, null for
// absent optional values, and floats always written with a fraction, such as 20.0 and 1.0.
const char* kGolden = R"({
  "id": "20250305090712345",
  "task_hint": null,
  "auto_name": "Morning Coding Session",
  "recorded_at": "05 Mar 2025, 09:07",
  "time_of_day": "Morning",
  "steps": [
    {
      "ts": 1000,
      "duration_ms": 4000,
      "window_title": "Editor - Notepad",
      "url": null,
      "action_type": "click",
      "typed_text": null,
      "click_count": 1,
      "middle_click_count": 0,
      "right_click_count": 0,
      "scroll_count": 0,
      "click_labels": [
        "OK"
      ],
      "click_x": 10.5,
      "click_y": 20.0
    }
  ],
  "variables": [],
  "total_duration_ms": 4000,
  "confidence": 0.55,
  "app_sequence": [
    "Notepad"
  ],
  "dominant_app": "Notepad",
  "task_type": "General Task",
  "recording_count": 1,
  "stability_score": 1.0
})";

// The in-memory twin of kGolden; fields left at their defaults must come out as the nulls and
// zeros shown there.
BehaviorPattern golden_pattern() {
    BehaviorPattern p;
    p.id = "20250305090712345";
    p.auto_name = "Morning Coding Session";
    p.recorded_at = "05 Mar 2025, 09:07";
    p.time_of_day = "Morning";
    BehaviorStep s;
    s.ts = 1000;
    s.duration_ms = 4000;
    s.window_title = "Editor - Notepad";
    s.action_type = "click";
    s.click_count = 1;
    s.click_labels = {"OK"};
    s.click_x = 10.5;
    s.click_y = 20.0;
    p.steps = {s};
    p.total_duration_ms = 4000;
    p.confidence = 0.55f;
    p.app_sequence = {"Notepad"};
    p.dominant_app = "Notepad";
    p.task_type = "General Task";
    p.recording_count = 1;
    p.stability_score = 1.0f;
    return p;
}

// Writing, reading and writing again must all agree, so a round trip loses or reformats nothing.
TEST(PatternFile, GoldenBytesAndRoundTrip) {
    EXPECT_EQ(write_behavior_pattern(golden_pattern()), kGolden);
    auto back = parse_behavior_pattern(kGolden);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, golden_pattern());
    EXPECT_EQ(write_behavior_pattern(*back), kGolden);
}

TEST(PatternFile, ArrayFormReads) {
    // The array form lists the values in key order; the trailing 20 and the final 1 are integers
    // read into float fields.
    const char* step = R"([1000,4000,"Editor - Notepad",null,"click",null,1,0,0,0,["OK"],10.5,20])";
    std::string text = std::string(R"(["20250305090712345",null,"Morning Coding Session","05 Mar 2025, 09:07",)") +
                       R"("Morning",[)" + step + R"(],[],4000,0.55,["Notepad"],"Notepad","General Task",1,1])";
    auto p = parse_behavior_pattern(text);
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ(*p, golden_pattern());
}

// An empty export is "[]"; a longer one nests each pattern's pretty form one level inside the
// array.
TEST(PatternFile, ExportForms) {
    EXPECT_EQ(write_pattern_export({}), "[]");
    BehaviorPattern a = golden_pattern();
    a.steps.clear();
    a.app_sequence.clear();
    BehaviorPattern b = a;
    b.id = "b";
    std::string text = write_pattern_export({a, b});
    EXPECT_EQ(text.rfind("[\n  {\n    \"id\": \"20250305090712345\",\n", 0), 0u);
    EXPECT_NE(text.find("  },\n  {\n    \"id\": \"b\","), std::string::npos);
    std::string tail = "    \"stability_score\": 1.0\n  }\n]";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    auto back = json::decode_text<std::vector<BehaviorPattern>>(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, (std::vector<BehaviorPattern>{a, b}));
}

// Replaces the first occurrence of from in kGolden and fails the test if it is absent.
std::string with(std::string from, std::string to) {
    std::string text = kGolden;
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Integers take no fraction, sign or exponent and must fit in 32 bits (4294967295 reads, one more
// fails); float fields accept an integer but not 1e39, which is past the float range.
TEST(PatternFile, ReaderTable) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"unknown key skipped", with("\"id\":", "\"extra\": {\"a\": [1, 2]},\n  \"id\":"), true},
        {"task_hint missing reads as null", with("\"task_hint\": null,\n", ""), true},
        {"duplicate key", with("\"auto_name\":", "\"id\": \"x\",\n  \"auto_name\":"), false},
        {"escaped duplicate key", with("\"auto_name\":", "\"\\u0069d\": \"x\",\n  \"auto_name\":"), false},
        {"required key missing", with("\"time_of_day\": \"Morning\",\n", ""), false},
        {"required key null", with("\"auto_name\": \"Morning Coding Session\"", "\"auto_name\": null"), false},
        {"trailing text", std::string(kGolden) + " x", false},
        {"trailing white space", std::string(kGolden) + " \r\n\t", true},
        {"fraction in integer", with("\"recording_count\": 1", "\"recording_count\": 1.5"), false},
        {"negative integer", with("\"recording_count\": 1", "\"recording_count\": -1"), false},
        {"exponent integer", with("\"recording_count\": 1", "\"recording_count\": 1e2"), false},
        {"u32 overflow", with("\"recording_count\": 1", "\"recording_count\": 4294967296"), false},
        {"u32 max", with("\"recording_count\": 1", "\"recording_count\": 4294967295"), true},
        {"f32 overflow", with("\"confidence\": 0.55", "\"confidence\": 1e39"), false},
        {"f32 from integer", with("\"confidence\": 0.55", "\"confidence\": 1"), true},
        {"byte-order mark", "\xEF\xBB\xBF" + std::string(kGolden), false},
        {"invalid UTF-8", with("Notepad\"\n  ],", "Note\xFFpad\"\n  ],"), false},
        {"lone surrogate", with("\"Editor - Notepad\"", "\"\\ud800\""), false},
        {"export array is not a pattern", "[" + std::string(kGolden) + "]", false},
        {"13 values for a pattern", R"(["a",null,"n","r","t",[],[],0,0.5,[],"d","k",1])", false},
    };
    for (const Case& c : cases) {
        auto p = parse_behavior_pattern(c.text);
        EXPECT_EQ(p.ok(), c.ok) << c.name << (p.ok() ? "" : ": " + p.error());
    }
    // A missing task_hint reads as an empty optional, the same as null.
    EXPECT_EQ(parse_behavior_pattern(with("\"task_hint\": null,\n", ""))->task_hint, std::nullopt);
}

// Only the absence of a crash is checked: 100000 nested brackets inside an unknown key and as a
// bare export, with the results dropped.
TEST(PatternFile, DeepNestingDoesNotCrash) {
    std::string deep = with("\"variables\": []", "\"x\": " + std::string(100000, '[') + std::string(100000, ']') +
                                                   ",\n  \"variables\": []");
    (void)parse_behavior_pattern(deep);
    (void)json::decode_text<std::vector<BehaviorPattern>>(std::string(100000, '['));
}

TEST(PatternFile, ErrorNamesLineAndColumn) {
    auto p = parse_behavior_pattern(with("\"recording_count\": 1", "\"recording_count\": -1"));
    ASSERT_FALSE(p.ok());
    EXPECT_NE(p.error().find("at line 34 column 24"), std::string::npos) << p.error();
}

}  // namespace
}  // namespace pv::test
