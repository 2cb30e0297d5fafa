#pragma once
// The recorder: what an input event or a change of the foreground window writes to the
// events log of the session that is recording. Clock and platform are passed in.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/locked.hpp"
#include "ai/screen_label.hpp"
#include "core/app_state.hpp"
#include "platform/active_window.hpp"
#include "platform/input_source.hpp"
#include "recording/event_lines.hpp"

namespace pv::recording {

// Milliseconds since 1970 (the platform's wall clock in the program).
using NowFn = std::function<std::uint64_t()>;

// The input callback. Takes the recorder lock (and, for a button press, the label lock inside
// it); does nothing unless recording. A click is logged at the last pointer position seen while
// recording, not at the press's own point. Every line goes through submit_event: with the event
// writer running it is only queued, so the callback never waits for a write or a lookup; the
// caller wakes the writer's fast stage afterwards (wake_fast_stage), once per batch of events.
// Answers whether it handed a line on (a pointer move, a release or no recording hand none).
bool on_input_event(Locked<core::RecorderState>& recorder, Locked<std::vector<ai::ScreenLabel>>& labels,
                    const platform::RawInput& input, const NowFn& now);

// "left", "right", "middle"; the extra buttons are "other".
const char* button_name(platform::MouseButton button);

// The text of the label nearest to (x, y) when it lies closer than 150 pixels. Distances are
// compared by their squares truncated to whole numbers, so near-ties go to the earlier label.
std::optional<std::string> nearest_label(double x, double y, const std::vector<ai::ScreenLabel>& labels);

// A title that begins with "http://" or "https://" (exactly so) gives its part before the
// first " - " (all of it without one); any other title gives none.
std::optional<std::string> url_of_title(std::string_view title);

// The text made valid UTF-8 and cut to its first 511 UTF-16 units (a surrogate pair cut in
// half leaves U+FFFD).
std::string bounded_text(std::string_view raw);

// The foreground window's title made valid UTF-8 and cut to its first 511 UTF-16 units (a
// surrogate pair cut in half leaves U+FFFD); none when there is none or it is empty.
std::optional<std::string> active_window_title(platform::ActiveWindow& window);

// One pass of the window tracker: reads the title and, while recording and when it differs
// from the last one logged, hands a WindowChange to submit_event. Without the event writer the
// line is written here and the title remembered, and the title is answered: the caller starts
// the pattern watch then, with no lock held. With the writer, its fast stage decides in order
// whether the title is new (a click may have written it first), remembers it and starts the
// watch; nothing is answered.
std::optional<std::string> tracker_pass(Locked<core::RecorderState>& recorder,
                                        platform::ActiveWindow& window, const NowFn& now);

}  // namespace pv::recording
