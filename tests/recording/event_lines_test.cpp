/*
 * Checks the event log's line format end to end. event_line writes each event kind as one compact
 * JSON object and a line feed. parse_event_lines keeps only the lines that hold exactly one JSON
 * value. event_ts accepts a timestamp only as a whole number that fits in 64 unsigned bits.
 * events_in_window filters by a half-open time range. frame_time_window cuts a log's time span
 * into equal slices, with plain unsigned arithmetic.
 */
#include "recording/event_lines.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "common/json.hpp"

namespace pv::test {
namespace {

using recording::ClickEvent;
using recording::event_line;
using recording::event_ts;
using recording::events_in_window;
using recording::InputEvent;
using recording::KeyEvent;
using recording::parse_event_lines;
using recording::ScrollEvent;
using recording::TimeRange;
using recording::WindowChangeEvent;

// Key order is fixed per kind; coordinates are always written with a fraction (512 becomes 512.0),
// an infinite one as null, and a missing url or label as null.
TEST(EventLine, FormsByteForByte) {
    struct Case {
        InputEvent event;
        const char* line;
    };
    const Case cases[] = {
        {KeyEvent{"a", 1741165627123}, R"({"type":"Key","key":"a","ts":1741165627123})"},
        {KeyEvent{" ", 0}, R"({"type":"Key","key":" ","ts":0})"},
        {ScrollEvent{-3, 5}, R"({"type":"Scroll","delta":-3,"ts":5})"},
        {ScrollEvent{1, 5}, R"({"type":"Scroll","delta":1,"ts":5})"},
        {WindowChangeEvent{"Inbox - Mail", std::nullopt, 7},
         R"({"type":"WindowChange","title":"Inbox - Mail","url":null,"ts":7})"},
        {WindowChangeEvent{"https://a.b/c - Web", "https://a.b/c", 7},
         R"({"type":"WindowChange","title":"https://a.b/c - Web","url":"https://a.b/c","ts":7})"},
        {ClickEvent{512, -1920, "left", 9, std::nullopt},
         R"({"type":"Click","x":512.0,"y":-1920.0,"button":"left","ts":9,"label":null})"},
        {ClickEvent{10.5, 0.1, "other", 9, "OK"},
         R"({"type":"Click","x":10.5,"y":0.1,"button":"other","ts":9,"label":"OK"})"},
        {ClickEvent{std::numeric_limits<double>::infinity(), 0, "right", 1, std::nullopt},
         R"({"type":"Click","x":null,"y":0.0,"button":"right","ts":1,"label":null})"},
        // Quotation mark, backslash, line feed, tab and other controls escaped; UTF-8 kept.
        {WindowChangeEvent{"a\"b\\c\nd\te\x01 é😀", std::nullopt, 1},
         "{\"type\":\"WindowChange\",\"title\":\"a\\\"b\\\\c\\nd\\te\\u0001 é😀\",\"url\":null,\"ts\":1}"},
        // Only line feed and tab keep short escapes in the log; DEL is no control character.
        {KeyEvent{std::string("\b\f\r\x1f\0\x7f", 6), 2},
         "{\"type\":\"Key\",\"key\":\"\\u0008\\u000c\\u000d\\u001f\\u0000\x7f\",\"ts\":2}"},
    };
    // Each line ends in exactly one line feed, so lines can be appended to the log one after
    // another.
    for (const auto& c : cases) EXPECT_EQ(event_line(c.event), std::string(c.line) + "\n");
}

TEST(EventLine, ReadsBackAsWritten) {
    // Two written lines joined; whole-number coordinates come back as doubles and print as 512.0
    // again.
    auto events = parse_event_lines(event_line(ClickEvent{512, 3.25, "left", 42, std::nullopt}) +
                                    event_line(KeyEvent{"b", 43}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(json::to_compact(events[0]),
              R"({"type":"Click","x":512.0,"y":3.25,"button":"left","ts":42,"label":null})");
    EXPECT_EQ(event_ts(events[1]), 43u);
}

TEST(ParseEventLines, SkipsWhatIsNotOneValue) {
    const std::string text =
        "{\"ts\":1}\r\n"        // CR before LF: JSON white space
        "\n"                    // blank
        "   \n"                 // white space only
        "{\"ts\":2} {\"ts\":3}\n"  // two values
        "not json\n"
        "{\"ts\":\n"            // cut short
        "\xEF\xBB\xBF{\"ts\":4}\n"  // byte-order mark
        "[1,2]\n"               // not an object, still a value
        "{\"ts\":5}";           // no final line feed
    // Of the nine lines only three survive: the first, since the CR is white space, the array and
    // the unterminated last line. The byte-order mark, two values on one line, cut-short JSON and
    // blank lines are each dropped.
    auto events = parse_event_lines(text);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(event_ts(events[0]), 1u);
    EXPECT_TRUE(events[1].is_array());
    EXPECT_EQ(event_ts(events[2]), 5u);
}

TEST(ParseEventLines, RepeatedKeysKeepTheLastValue) {
    // Both the outer ts and the nested a keep the later value; to_map_reply prints keys sorted.
    auto events = parse_event_lines(R"({"ts":1,"type":"Key","ts":2,"o":{"a":1,"a":2}})");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(event_ts(events[0]), 2u);
    EXPECT_EQ(json::to_map_reply(events[0]), R"({"o":{"a":2},"ts":2,"type":"Key"})");
}

TEST(ParseEventLines, NumbersComeOutCanonical) {
    // Exponent or fraction forms become doubles (1e3 becomes 1000.0), -0 becomes integer 0, 2^64
    // overflows the integer range into a double, and 1E-400 underflows to 0.0.
    auto events = parse_event_lines(R"({"a":1e3,"b":512.50,"c":-0,"d":18446744073709551616,"e":1E-400,"f":-7})");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(json::to_compact(events[0]),
              R"({"a":1000.0,"b":512.5,"c":0,"d":1.8446744073709552e19,"e":0.0,"f":-7})");
    // A number that no double holds makes the line unreadable.
    EXPECT_TRUE(parse_event_lines(R"({"ts":1,"x":1e400})").empty());
}

TEST(EventTs, OnlyWholeNonNegativeIntegers) {
    struct Case {
        const char* line;
        std::optional<std::uint64_t> ts;
    };
    // UINT64_MAX is taken and one more is refused; 1000.0 and 1e3 are refused because they are
    // read as doubles, and the root must be an object.
    const Case cases[] = {
        {R"({"ts":1000})", 1000},
        {R"({"ts":0})", 0},
        {R"({"ts":18446744073709551615})", UINT64_MAX},
        {R"({"ts":18446744073709551616})", std::nullopt},
        {R"({"ts":1000.0})", std::nullopt},
        {R"({"ts":1e3})", std::nullopt},
        {R"({"ts":-1})", std::nullopt},
        {R"({"ts":"1000"})", std::nullopt},
        {R"({"ts":null})", std::nullopt},
        {R"({"type":"Key","key":"a"})", std::nullopt},
        {R"([{"ts":1}])", std::nullopt},
        {R"(1000)", std::nullopt},
    };
    for (const auto& c : cases) {
        auto events = parse_event_lines(c.line);
        // Each line still parses to one value, so a nullopt comes from event_ts, not from the
        // parser.
        ASSERT_EQ(events.size(), 1u) << c.line;
        EXPECT_EQ(event_ts(events[0]), c.ts) << c.line;
    }
}

TEST(EventsInWindow, HalfOpenAndInOrder) {
    auto events = parse_event_lines("{\"ts\":5}\n{\"ts\":1}\n{\"k\":1}\n{\"ts\":4}\n{\"ts\":2}\n");
    // Range [2,5): 5 and 1 fall outside and the line without ts is skipped, leaving 4 then 2 in
    // log order, unsorted.
    auto picked = events_in_window(events, 2, 5);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(event_ts(picked[0]), 4u);
    EXPECT_EQ(event_ts(picked[1]), 2u);
}

TEST(FrameTimeWindow, SlicesOfTheLogSpan) {
    struct Case {
        TimeRange range;
        std::uint64_t total, index, start, end;
    };
    // Slice = span / total, start = first + index * slice, end = start + slice: 8000 / 4 = 2000
    // gives 7000..9000 for #3. A zero span counts as 1, and an index past total is still computed.
    const Case cases[] = {
        {{1000, 9000}, 4, 0, 1000, 3000},
        {{1000, 9000}, 4, 3, 7000, 9000},  // 9000 itself is in no frame
        {{1000, 9001}, 4, 4, 9000, 11000},
        {{500, 500}, 1, 0, 500, 501},      // one moment: span 1
        {{0, 3}, 10, 7, 0, 0},             // slice 0: empty windows
        {{1, UINT64_MAX}, 1, 2, UINT64_MAX - 2, UINT64_MAX - 4},  // wraps in 64 bits
    };
    for (const auto& c : cases) {
        // Unqualified call found by argument-dependent lookup through TimeRange.
        auto w = frame_time_window(c.range, c.total, c.index);
        EXPECT_EQ(w.start, c.start) << c.range.first << ".." << c.range.last << " #" << c.index;
        EXPECT_EQ(w.end, c.end) << c.range.first << ".." << c.range.last << " #" << c.index;
    }
}

}  // namespace
}  // namespace pv::test
