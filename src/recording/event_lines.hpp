#pragma once
// The events log (events.jsonl): the line form the recorder writes and the reading rules that
// every reader of the log shares.
//
// Written lines are compact JSON with "type" first, then the variant's keys in a fixed order,
// then "\n":
//   {"type":"Key","key":"a","ts":1741165627123}
//   {"type":"Scroll","delta":-1,"ts":1741165627123}
//   {"type":"WindowChange","title":"Inbox - Mail","url":null,"ts":1741165627123}
//   {"type":"Click","x":512.0,"y":-1920.0,"button":"left","ts":1741165627123,"label":null}
// After a session stops, post-processing may rewrite the log with sorted keys and no final line
// feed, so readers take keys in any order and a last line with or without "\n".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.hpp"

namespace pv::recording {

struct KeyEvent {
    std::string key;  // the key name (key_names.hpp)
    std::uint64_t ts = 0;
};
struct ScrollEvent {
    std::int64_t delta = 0;  // whole wheel notches, positive away from the user
    std::uint64_t ts = 0;
};
struct WindowChangeEvent {
    std::string title;
    std::optional<std::string> url;
    std::uint64_t ts = 0;
};
struct ClickEvent {
    double x = 0;
    double y = 0;
    std::string button;  // "left", "right", "middle" or "other"
    std::uint64_t ts = 0;
    std::optional<std::string> label;
};

using InputEvent = std::variant<KeyEvent, ScrollEvent, WindowChangeEvent, ClickEvent>;

// The event's line, its final "\n" included.
std::string event_line(const InputEvent& event);

// Reads the log's text: split at every "\n"; each piece that is exactly one JSON value (JSON
// white space around it allowed, so "\r\n" endings read the same) is kept, in file order;
// every other piece, blank ones included, is skipped. In objects a key given more than once
// keeps its last value (at every depth), so `Value::find` sees what a map would hold. Numbers
// come out canonical: integers that fit 64 bits in plain digits, every other number as a double
// in its shortest text with ".0" on whole values (1e3 reads as 1000.0); a line with a number
// too large for a double is skipped.
std::vector<json::Value> parse_event_lines(std::string_view text);

// The event's time: its "ts" when that is a JSON integer from 0 to 2^64-1 (no fraction, no
// exponent, no sign). Non-objects, fractions, negatives, texts and overflow have none.
std::optional<std::uint64_t> event_ts(const json::Value& event);

// The events whose time t has start <= t < end, in their order; events without a time are left
// out.
std::vector<json::Value> events_in_window(const std::vector<json::Value>& events, std::uint64_t start,
                                          std::uint64_t end);

// Smallest and largest event time; none when no event has a time.
struct TimeRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};
std::optional<TimeRange> event_time_range(const std::vector<json::Value>& events);

// The time window of frame `index` of `total_frames` (> 0) over the log's range: the span
// (last - first, 1 when 0) cut into equal whole-millisecond slices; start = first + index *
// slice and end = start + slice, both wrapping in 64 bits.
struct TimeWindow {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};
TimeWindow frame_time_window(TimeRange range, std::uint64_t total_frames, std::uint64_t index);

}  // namespace pv::recording
