// The events-log reader: any bytes give a list of events; each is answered, as the frame events
// are, in a form that reads again as one event line; the time range is that of the timed
// events, the frames' windows tile it, and a frame's window holds exactly the log's events
// timed inside it.
#include <algorithm>
#include <vector>

#include "common/json.hpp"
#include "fuzz_check.hpp"
#include "recording/event_lines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = pv::test::fuzz_text(data, size);
    auto events = pv::recording::parse_event_lines(text);
    for (const auto& e : events) {
        std::string answered = pv::json::to_map_reply(e);
        FUZZ_CHECK(answered.find('\n') == std::string::npos);
        auto again = pv::recording::parse_event_lines(answered);
        FUZZ_CHECK(again.size() == 1);
        FUZZ_CHECK(pv::json::to_map_reply(again[0]) == answered);
    }
    std::vector<std::uint64_t> times;  // of the timed events, in log order
    for (const auto& e : events)
        if (auto t = pv::recording::event_ts(e)) times.push_back(*t);
    auto range = pv::recording::event_time_range(events);
    FUZZ_CHECK(range.has_value() == !times.empty());
    if (range) {
        FUZZ_CHECK(range->first <= range->last);
        FUZZ_CHECK(std::find(times.begin(), times.end(), range->first) != times.end());
        FUZZ_CHECK(std::find(times.begin(), times.end(), range->last) != times.end());
        for (std::uint64_t t : times) FUZZ_CHECK(range->first <= t && t <= range->last);
        for (std::uint64_t total : {1u, 3u}) {
            std::uint64_t previous_end = range->first;
            for (std::uint64_t i = 0; i < total; ++i) {
                auto w = pv::recording::frame_time_window(*range, total, i);
                // The windows follow each other without gaps or overlaps (times wrap in 64 bits).
                FUZZ_CHECK(w.start == previous_end);
                previous_end = w.end;
                // Exactly the timed events inside the window, in log order.
                auto in = pv::recording::events_in_window(events, w.start, w.end);
                std::size_t k = 0;
                for (std::uint64_t t : times) {
                    if (t < w.start || t >= w.end) continue;
                    FUZZ_CHECK(k < in.size());
                    FUZZ_CHECK(pv::recording::event_ts(in[k]) == t);
                    ++k;
                }
                FUZZ_CHECK(k == in.size());
            }
            // Together they cover the range, or a 1 ms one for a single time, from its start.
            std::uint64_t span = std::max<std::uint64_t>(range->last - range->first, 1);
            std::uint64_t covered = previous_end - range->first;
            FUZZ_CHECK(covered <= span);
            FUZZ_CHECK(total != 1 || covered == span);
        }
    }
    return 0;
}
