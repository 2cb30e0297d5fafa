// The events-log reader: any bytes give a list of events; each is answered, as the frame events
// are, in a form that reads again as one event line; the time window of a frame holds only
// events of the log.
#include "common/json.hpp"
#include "fuzz_check.hpp"
#include "recording/event_lines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz_text(data, size);
    auto events = pv::recording::parse_event_lines(text);
    for (const auto& e : events) {
        std::string answered = pv::json::to_map_reply(e);
        FUZZ_CHECK(answered.find('\n') == std::string::npos);
        auto again = pv::recording::parse_event_lines(answered);
        FUZZ_CHECK(again.size() == 1);
        FUZZ_CHECK(pv::json::to_map_reply(again[0]) == answered);
    }
    if (auto range = pv::recording::event_time_range(events)) {
        FUZZ_CHECK(range->first <= range->last);
        for (std::uint64_t total : {1u, 3u}) {
            for (std::uint64_t i = 0; i < total; ++i) {
                auto w = pv::recording::frame_time_window(*range, total, i);
                auto in = pv::recording::events_in_window(events, w.start, w.end);
                FUZZ_CHECK(in.size() <= events.size());
            }
        }
    }
    return 0;
}
