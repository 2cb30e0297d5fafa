/*
 * Checks read_pattern_fast against the general codec parse_behavior_pattern: for every text tried,
 * both must accept or both refuse, and on acceptance they must give equal patterns whose written
 * forms also match. kBase is the reference text. The tests mutate it byte by byte, splice values
 * into its undeclared key, or use the fourteen-element array form through arrayed_with. Together
 * they cover strings, numbers, surrounding whitespace, skipped values, key order and the nesting
 * bound. read_pattern_checked must also give the codec's exact error text when nesting is too
 * deep.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.hpp"
#include "learning/behavior_pattern.hpp"
#include "learning/fast_pattern_reader.hpp"

namespace pv::test {
namespace {

using learning::parse_behavior_pattern;
using learning::read_pattern_checked;
using learning::read_pattern_fast;
using learning::write_behavior_pattern;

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

// Fails when one reader accepts a text the other refuses, printing the codec's error with the text
// to show which case diverged.
void expect_same(const std::string& text) {
    auto slow = parse_behavior_pattern(text);
    auto fast = read_pattern_fast(text);
    ASSERT_EQ(slow.ok(), fast.has_value()) << text << "\n" << (slow.ok() ? "" : slow.error());
    if (fast) {
        EXPECT_EQ(*fast, *slow) << text;
        // The written form also tells -0.0 from 0.0.
        EXPECT_EQ(write_behavior_pattern(*fast), write_behavior_pattern(*slow)) << text;
    }
}

// Boundary texts around the array form: empty and wrongly shaped documents, a byte order mark, and
// trailing garbage or whitespace. Also one element too few or too many, a confidence beyond float
// range or below its smallest value, wrongly typed list elements, and two documents in a row.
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

// Each byte gets fourteen replacements and one deletion, so a text of n bytes yields 15 n
// comparisons, reaching every key, string, number and bracket of kBase.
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

// with() swaps the first occurrence of a piece of kBase, so each case changes one place. The cases
// are a duplicate id spelled with an escape, a duplicate undeclared key, task_hint absent or
// doubled, a step without ts or url, a doubled steps key, and a click position given as a string.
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


// The array form with one text and one number put in by the caller, so each case below only
// names what it changes.
std::string arrayed_with(const std::string& name, const std::string& confidence) {
    // The name fills the first slot, id, and the confidence the ninth; every other slot holds a
    // fixed valid value.
    return "[" + name + R"(,null,"a","r","t",[],[],0,)" + confidence + R"(,[],"d","k",1,0.25])";
}

// Strings in the id slot: every escape, paired and lone surrogates, short or bad unicode escapes
// and raw control bytes. Also well-formed UTF-8 of each length, ill-formed bytes (overlong,
// encoded surrogate, beyond range, stray or cut continuation) and unterminated text.
TEST(FastPatternReader, AgreesOnTextsAndEscapes) {
    for (const std::string& name : {
             std::string(R"("plain")"), std::string(R"("\"\\\/\b\f\n\r\t")"), std::string(R"("\u00e9\u00E9")"),
             std::string(R"("\ud83d\ude00")"), std::string(R"("\ud83d")"), std::string(R"("\ude00")"),
             std::string(R"("\ud83d\u0041")"), std::string(R"("\ud83dx")"), std::string(R"("\u0000")"),
             std::string(R"("\u12")"), std::string(R"("\u12g4")"), std::string(R"("\x")"), std::string("\"\\"),
             std::string("\"a\tb\""), std::string("\"a\x01\""), std::string("\"a\x7f\""),
             std::string("\"caf\xC3\xA9\""),          // two-byte
             std::string("\"\xE2\x82\xAC\""),         // three-byte
             std::string("\"\xF0\x9F\x98\x80\""),     // four-byte
             std::string("\"\xEF\xBF\xBF\""),         // a noncharacter is still well-formed
             std::string("\"\xC0\xAF\""),             // overlong
             std::string("\"\xE0\x80\xAF\""),         // overlong
             std::string("\"\xED\xA0\x80\""),         // encoded surrogate
             std::string("\"\xF4\x90\x80\x80\""),     // beyond U+10FFFF
             std::string("\"\xF5\x80\x80\x80\""), std::string("\"\x80\""), std::string("\"\xC3\""),
             std::string("\"\xE2\x82\""), std::string("\"\xC3\xA9"),
             // long enough for the 16-byte stride, with the stop in each lane position
             std::string("\"0123456789abcdef0123456789abcdef\""),
             std::string("\"0123456789abcde\\n0123456789abcdef\""),
             std::string("\"0123456789abcdef\xC3\xA9" "0123456789abcdef\""),
             std::string("\"0123456789abcdef0123456789\x1f" "abcdef\""),
             std::string("\"0123456789abcdef0123456789abcdef")})
        expect_same(arrayed_with(name, "0.5"));
}

// Numbers in the confidence slot: grammar errors, values at and just past float and double range,
// underflow, long mantissas with exponents, and values that are not numbers.
TEST(FastPatternReader, AgreesOnNumbers) {
    for (const std::string number : {
             "0", "-0", "0.0", "-0.0", "5", "-5", "1.5", "1e2", "1E+2", "1e-2", "01", "1.", ".5", "-", "+1",
             "1e", "1e+", "0x1", "3.4028235e38", "3.4028236e38", "1e39", "-1e39", "1e-46", "1e-50",
             "1e308", "1.7976931348623157e308", "1.7976931348623159e308", "1e309", "-1e309", "1e400",
             "1e-400", "0.000001e314", "100e306", "1000e306", "0e999999999999999999999",
             "12345678901234567890123456789012345678901234567890e-10", "NaN", "Infinity", "true", "null",
             "\"0.5\"", "[]"})
        expect_same(arrayed_with("\"i\"", number));
    // A number no double can hold refuses the text even where no field takes it.
    std::string huge(400, '9');
    // A run of 400 nines is past double range, while the same digits scaled by e-100 or e-300 fit;
    // each value goes both into kBase's undeclared key, replacing the 10-byte quoted value, and
    // into the confidence slot.
    for (const std::string& extra : std::vector<std::string>{huge, "1" + huge + "e-100", "1e309", "-1e309", "1e308", huge + "e-300"}) {
        std::string t = kBase;
        t.replace(t.find("\"kept out\""), 10, "[" + extra + "]");
        expect_same(t);
        t = arrayed_with("\"i\"", extra);
        expect_same(t);
    }
    // Integer fields: width, sign and form.
    auto with_total = [](const std::string& n) {
        // The values straddle 2^32 - 1 and 2^64 - 1, the maxima kBase writes into recording_count
        // and total_duration_ms. Each is tried in both fields, along with signs and non-integer
        // forms.
        return std::string(R"(["i",null,"a","r","t",[],[],)") + n + R"(,0.5,[],"d","k",1,0.25])";
    };
    auto with_count = [](const std::string& n) {
        return std::string(R"(["i",null,"a","r","t",[],[],0,0.5,[],"d","k",)") + n + ",0.25]";
    };
    for (const std::string n : {"0", "-0", "-1", "9999999999999999999", "18446744073709551615", "18446744073709551616",
                                 "-9223372036854775809", "5.0", "1e2", "4294967295", "4294967296", "null"}) {
        expect_same(with_total(n));
        expect_same(with_count(n));
    }
}

// Only space, tab, CR and LF are JSON whitespace. Form feed, vertical tab, a no-break space and
// NUL bytes before, after or inside the text must get the same verdict from both readers, which
// catches a reader that stops at the first NUL.
TEST(FastPatternReader, AgreesOnTheTextAroundTheValue) {
    std::string arrayed = arrayed_with("\"i\"", "0.5");
    for (const std::string& t : {" \t\r\n" + arrayed + " \t\r\n", "\f" + arrayed, arrayed + "\v",
                                 std::string("\xC2\xA0") + arrayed, arrayed + std::string("\0", 1),
                                 arrayed + std::string("\0 trailing", 10), arrayed + std::string(" \0}", 3),
                                 arrayed + std::string("\0\xFF", 2), std::string("\0", 1) + arrayed,
                                 arrayed.substr(0, 10) + std::string("\0", 1) + arrayed.substr(10)})
        expect_same(t);
}

// Each value sits in an undeclared key before all declared ones, so a reader that skips it must
// still find its end and then read the whole pattern. The values include malformed ones, lone
// surrogates, escaped keys and duplicates.
TEST(FastPatternReader, AgreesOnSkippedValues) {
    // Undeclared keys hold any value, checked in full though dropped.
    for (const std::string extra : {
             R"([])", R"({})", R"([[[[[[[[[[]]]]]]]]]])", R"({"a":{"b":{"c":[1,{"d":null}]}}})",
             R"([1,2,])", R"({"a":1,})", R"({"a" 1})", R"({1:2})", R"([1 2])", R"([[[[])", R"({"a":[}])",
             R"([true,false,null])", R"([tru])", R"([nul])", R"("\ud800")", R"({"\u0069d":1})",
             R"({"a":1,"a":2})"})
        expect_same(R"({"x":)" + extra + R"(,"id":"i","auto_name":"a","recorded_at":"r","time_of_day":"t",)" +
                    R"("steps":[],"variables":[],"total_duration_ms":0,"confidence":0.5,"app_sequence":[],)" +
                    R"("dominant_app":"d","task_type":"k","recording_count":1,"stability_score":0.25})");
    // Deep nesting costs no recursion.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The 100000-level array replaces kBase's undeclared value, so both readers must reach the
    // same verdict on it.
    std::string t = kBase;
    t.replace(t.find("\"kept out\""), 10, deep);
    expect_same(t);
}

// Both readers take nesting to the general reader's bound, counted from the document's top,
// and refuse one level more where that level opens.
TEST(FastPatternReader, AgreesOnTheNestingBound) {
    // arrays(n) opens n arrays, the outermost at the level of the value it replaces. At level 2,
    // arrays(max - 1) spans levels 2 to max and is read, while arrays(max) reaches max + 1. The
    // object case spends one level on its braces. The step case starts at 4 (pattern, steps list,
    // step, value), so max - 3 arrays end exactly at max.
    auto arrays = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    const std::size_t max = json::kMaxNesting;
    struct Case {
        std::string replaced, by;  // in kBase
        bool read;
    } cases[] = {
        // The pattern is level 1, its undeclared key's value level 2.
        {"\"kept out\"", arrays(max - 1), true},
        {"\"kept out\"", arrays(max), false},
        {"\"kept out\"", "{\"a\":" + arrays(max - 2) + "}", true},
        {"\"kept out\"", "{\"a\":" + arrays(max - 1) + "}", false},
        // A step is level 3, its undeclared key's value level 4.
        {"{\"deep\": [[{\"x\": null}], true, 1.5]}", arrays(max - 3), true},
        {"{\"deep\": [[{\"x\": null}], true, 1.5]}", arrays(max - 2), false},
    };
    for (const Case& c : cases) {
        std::string t = kBase;
        t.replace(t.find(c.replaced), c.replaced.size(), c.by);
        // Labels each case by its first eight bytes and its length instead of printing the whole
        // nested text.
        SCOPED_TRACE(c.by.substr(0, 8) + " x" + std::to_string(c.by.size()));
        expect_same(t);
        // read_pattern_checked must accept exactly the cases marked read and, on refusal, give the
        // codec's error text word for word.
        auto checked = read_pattern_checked(t);
        EXPECT_EQ(checked.ok(), c.read);
        if (!c.read) {
            auto codec = parse_behavior_pattern(t);
            ASSERT_FALSE(codec.ok());
            // The same reason at the same place.
            EXPECT_EQ(checked.error(), codec.error());
            EXPECT_NE(codec.error().find("nesting deeper than"), std::string::npos) << codec.error();
        }
    }
}


TEST(FastPatternReader, AgreesOnKeysInAnyOrderAndForm) {
    // The reader expects the written key order; any other order or spelling must read the same.
    const std::string fields[] = {R"("id":"i")",           R"("task_hint":null)",    R"("auto_name":"a")",
                                  R"("recorded_at":"r")",  R"("time_of_day":"t")",   R"("steps":[])",
                                  R"("variables":[])",     R"("total_duration_ms":0)", R"("confidence":0.5)",
                                  R"("app_sequence":[])",  R"("dominant_app":"d")",  R"("task_type":"k")",
                                  R"("recording_count":1)", R"("stability_score":0.25)"};
    // Joins parts with commas, skipping the comma before the first part, while the text is still
    // just the opening brace.
    auto object = [&](const std::vector<std::string>& parts) {
        std::string t = "{";
        for (const std::string& part : parts) t += (t.size() > 1 ? "," : "") + part;
        return t + "}";
    };
    std::vector<std::string> in_order(std::begin(fields), std::end(fields));
    std::vector<std::string> reversed(in_order.rbegin(), in_order.rend());
    expect_same(object(in_order));
    expect_same(object(reversed));
    // Each variant replaces the id member: an escaped spelling of the same key, longer, shorter or
    // differently cased keys, spacing around the colon, and a missing colon or quote.
    for (const std::string& changed : {
             std::string(R"("\u0069d":"i")"), std::string(R"("idx":"i")"), std::string(R"("i":"i")"),
             std::string(R"("id" :"i")"), std::string(R"("id": "i")"), std::string(R"("id""i")"),
             std::string(R"("id:"i")"), std::string(R"("ID":"i")")}) {
        std::vector<std::string> parts = in_order;
        parts[0] = changed;
        expect_same(object(parts));
    }
    // Here the real id comes last, after a key it is a prefix of; below, a second id follows the
    // full set. A reader that matched keys by prefix or stopped at the first match would differ
    // from the codec.
    std::vector<std::string> longer = in_order;  // a key the guessed one begins
    longer[0] = R"("idx":1)";
    longer.push_back(fields[0]);
    expect_same(object(longer));
    std::vector<std::string> doubled = in_order;
    doubled.push_back(R"("id":"j")");  // the guessed key after the last one
    expect_same(object(doubled));
    // Without the optional task_hint, every later key sits one place off the expected order.
    std::vector<std::string> without_hint = in_order;
    without_hint.erase(without_hint.begin() + 1);
    expect_same(object(without_hint));
}

}  // namespace
}  // namespace pv::test
