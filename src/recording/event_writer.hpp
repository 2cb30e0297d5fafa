#pragma once
// The event writer: input lines pass through a short queue between the input callback and one
// worker thread, which does the slow part of each line off the input thread: it leaves out
// input on the program's own windows, labels a click by the accessible name under the pointer
// and keeps a crop of the screen around it. Lines reach the log in the order they happened.
//
// Crops: click_<ts>_<left>_<top>.jpg in the session folder, <ts> the Click line's "ts", <left>
// and <top> the crop's top-left pixel on the desktop; the click point +-400 px across and +-200
// px down, clipped to the desktop, one crop pixel per screen pixel, JPEG quality 92, written
// whole (0600). A second click with the same ts keeps no crop.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

#include "common/locked.hpp"
#include "common/result.hpp"
#include "core/app_state.hpp"
#include "platform/click_platform.hpp"
#include "recording/event_lines.hpp"

namespace pv::recording {

// Which window decides whether the line is input on our own windows.
enum class OwnerCheck { None, Pointer, Focus };

struct PendingEvent {
    std::uint64_t seq = 0;
    InputEvent event;
    OwnerCheck check = OwnerCheck::None;
    double x = 0;  // the pointer when it happened
    double y = 0;
};

}  // namespace pv::recording

namespace pv::core {

struct PendingEvents {
    std::deque<recording::PendingEvent> queue;
    std::uint64_t next_seq = 0;
    // Signalled on every push and every line taken off the queue.
    std::condition_variable changed;
};

}  // namespace pv::core

namespace pv::recording {

struct EventWriterOptions {
    // The whole name lookup of one click.
    std::chrono::milliseconds lookup_bound{300};
    // With more lines than this waiting, clicks are written without a lookup until it shrinks,
    // so a slow accessibility bus never lets the log fall far behind.
    std::size_t max_backlog_for_lookup = 16;
};

// Queues the line behind the ones waiting (the caller holds the recorder lock and has checked
// that the writer runs). Does not block beyond the lock.
void queue_event(core::RecorderState& recorder, InputEvent event, OwnerCheck check, double x, double y);

// Writes the waiting lines as they are, no label looked up, none left out; then the queue is
// empty. For a log that is about to be closed or replaced. The caller holds the recorder lock.
void flush_pending(core::RecorderState& recorder);

// How long the stop waits for the writer: a few clicks' lookups.
inline constexpr std::chrono::milliseconds kStopDrainBound{1500};

// Lets the writer finish what is waiting, up to `bound`, then flushes what is left. For the
// stop, once the recorder no longer takes input.
void drain_pending(Locked<core::RecorderState>& recorder, std::chrono::milliseconds bound);

// The crop rectangle of a click at (x, y) on a desktop of that size; none when it is empty.
std::optional<platform::ScreenInfo> click_crop_rect(double x, double y, std::uint32_t desktop_width,
                                                    std::uint32_t desktop_height);

// The worker: attaches the queue to the recorder, then handles line after line until `stop` is
// set (never, when null).
void run_event_writer(Locked<core::RecorderState>& recorder, const platform::ClickPlatform& platform,
                      const EventWriterOptions& options, const std::atomic<bool>* stop = nullptr);

}  // namespace pv::recording
