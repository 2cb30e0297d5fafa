#include <gtest/gtest.h>

#include "learning/fast_pattern_reader.hpp"

namespace pv::learning {
namespace {

// A pattern that uses every field, both optional forms and both record forms.
const std::string kBase = R"({
  "id": "20250305090712345",
  "task_hint": "Invoices",
  "auto_name": "Morning Coding Session",
  "recorded_at": "05 Mar 2025, 09:07",
  "time_of_day": "Morning",
  "steps": [
    {
      "ts": 1000,
      "duration_ms": 4000,
      "window_title": "Editor - Notepad",
      "url": "https://a.test/x",
      "action_type": "type",
      "typed_text": "h\u00e9",
      "click_count": 1,
      "middle_click_count": 0,
      "right_click_count": 2,
      "scroll_count": 3,
      "click_labels": ["OK", "Save"],
      "click_x": 10.5,
      "click_y": -0.0
    },
    [5000, 2000, "Chrome", null, "read", null, 0, 0, 0, 0, [], null, 1e2],
    {"ts": 1, "duration_ms": 2, "window_title": "", "action_type": "read", "click_count": 0,
     "middle_click_count": 0, "right_click_count": 0, "scroll_count": 0, "click_labels": [],
     "extra": {"deep": [[{"x": null}], true, 1.5]}}
  ],
  "variables": ["input: 'a' \u2192 'b'"],
  "total_duration_ms": 18446744073709551615,
  "confidence": 0.55,
  "app_sequence": ["Notepad", "Chrome"],
  "dominant_app": "Notepad",
  "task_type": "General Task",
  "recording_count": 4294967295,
  "stability_score": 1,
  "unknown": "kept out"
})";

void expect_same(const std::string& text) {
    auto slow = parse_behavior_pattern(text);
    auto fast = read_pattern_fast(text);
    ASSERT_EQ(slow.ok(), fast.has_value()) << text << "\n" << (slow.ok() ? "" : slow.error());
    if (fast) {
        EXPECT_EQ(*fast, *slow) << text;
    }
}

TEST(FastPatternReader, ReadsWhatTheRecordCodecReads) {
    ASSERT_TRUE(parse_behavior_pattern(kBase).ok()) << parse_behavior_pattern(kBase).error();
    expect_same(kBase);
    std::string arrayed = R"(["i",null,"a","r","t",[],[],0,0.5,[],"d","k",1,0.25])";
    expect_same(arrayed);
    for (const std::string& t : {std::string(""), std::string("[]"), std::string("{}"), std::string("null"),
                                 std::string("\xEF\xBB\xBF") + arrayed, arrayed + "x", arrayed + " \n",
                                 std::string(R"(["i",null,"a","r","t",[],[],0,0.5,[],"d","k",1])"),
                                 std::string(R"(["i",null,"a","r","t",[],[],0,0.5,[],"d","k",1,0.25,0])"),
                                 std::string(R"(["i",null,"a","r","t",[],[],-0,1e39,[],"d","k",1,0.25])"),
                                 std::string(R"(["i",null,"a","r","t",[],[],0,1e-50,[],"d","k",1,0.25])"),
                                 std::string(R"(["i",null,"a","r","t",[null],[],0,0.5,[],"d","k",1,0.25])"),
                                 std::string(R"(["i",null,"a","r","t",[],[1],0,0.5,[],"d","k",1,0.25])"),
                                 std::string(R"(["i",null,"a","r","t",[],{},0,0.5,[],"d","k",1,0.25])"),
                                 arrayed + arrayed})
        expect_same(t);
}

TEST(FastPatternReader, AgreesOnEveryOneCharacterChange) {
    // Each byte of the base text replaced by characters that change its meaning; both readers
    // must accept and refuse the same texts and read the same values.
    const char replacements[] = {'"', '1', '-', 'n', '[', '{', ',', ']', '}', ' ', '.', 'e', 'x', '0'};
    for (std::size_t i = 0; i < kBase.size(); ++i) {
        for (char r : replacements) {
            std::string t = kBase;
            t[i] = r;
            expect_same(t);
        }
        std::string removed = kBase;
        removed.erase(i, 1);
        expect_same(removed);
    }
}

TEST(FastPatternReader, DuplicateAndMissingKeys) {
    auto with = [](const std::string& from, const std::string& to) {
        std::string t = kBase;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    expect_same(with("\"id\": \"20250305090712345\",", "\"id\": \"a\", \"\\u0069d\": \"b\","));
    expect_same(with("\"unknown\": \"kept out\"", "\"unknown\": 1, \"unknown\": 2"));
    expect_same(with("\"task_hint\": \"Invoices\",", ""));
    expect_same(with("\"task_hint\": \"Invoices\",", "\"task_hint\": null, \"task_hint\": null,"));
    expect_same(with("\"ts\": 1000,", ""));
    expect_same(with("\"url\": \"https://a.test/x\",", ""));
    expect_same(with("\"steps\": [", "\"steps\": [], \"steps\": ["));
    expect_same(with("\"click_x\": 10.5", "\"click_x\": \"10.5\""));
}

}  // namespace
}  // namespace pv::learning
