#pragma once
// The event writer: every line of the events log passes through it (recording/event_queue.hpp).
// Two threads work on the queue in order:
// - the fast stage, right after each event: leaves out input on the program's own windows (as
//   the windows are then), finds the window on top at a click as it was at the press and its
//   title (a click in a window whose title is not the last one written gets that window's
//   WindowChange first; a window change already written is not repeated), grabs the click's
//   crop, and starts the pattern watch for each new title;
// - the writer: asks the name under a click (bounded), keeps the crop, then writes the lines.
// The input callback only queues; it never waits for either, and wakes neither: the input
// listener wakes the fast stage once it has handed over what it read. A line is on disk after
// that read, the fast stage's work on the lines before it, and the name lookups of at most 16
// clicks ahead of it (none while more wait), each bounded (300 ms): within about 5 s at worst;
// a key typed alone, in about a tenth of a millisecond (input_bench, on_disk_*).
//
// Crops: click_<ts>_<left>_<top>.jpg in the session folder, <ts> the Click line's "ts", <left>
// and <top> the crop's top-left pixel on the desktop; the click point +-400 px across and +-200
// px down, clipped to the desktop, one crop pixel per screen pixel, JPEG quality 92, written
// whole (0600). A second click with the same ts keeps no crop, and none is kept while the
// session's volume has less room than the reserve: the events log has it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/locked.hpp"
#include "core/app_state.hpp"
#include "platform/click_platform.hpp"
#include "recording/event_queue.hpp"

namespace pv::recording {

struct EventWriterOptions {
    // The whole name lookup of one click.
    std::chrono::milliseconds lookup_bound{300};
    // With more lines than this waiting, clicks are written without a lookup until it shrinks,
    // so a slow accessibility bus never lets the log fall far behind.
    std::size_t max_backlog_for_lookup = 16;
    // Free bytes the events log keeps for itself: no crop is kept below it.
    std::uint64_t crop_reserve_bytes = std::uint64_t{64} << 20;
    // Called with each title written as a window change (the pattern watch), no lock held.
    std::function<void(const std::string& title)> on_window_change;
};

// The crop rectangle of a click at (x, y) on a desktop of that size; none when it is empty.
std::optional<platform::ScreenInfo> click_crop_rect(double x, double y, std::uint32_t desktop_width,
                                                    std::uint32_t desktop_height);

// The fast stage's body: judges line after line until `stop` is set (under the inbox's lock,
// then signalled).
void run_event_judge(Locked<core::RecorderState>& recorder, const std::shared_ptr<core::PendingEvents>& pending,
                     const platform::ClickPlatform& platform, const EventWriterOptions& options,
                     const std::atomic<bool>& stop);

// Attaches the queue to the recorder, runs the fast stage on a thread of its own and writes on
// this one, until `stop` is set (never, when null).
void run_event_writer(Locked<core::RecorderState>& recorder, const platform::ClickPlatform& platform,
                      const EventWriterOptions& options, const std::atomic<bool>* stop = nullptr);

}  // namespace pv::recording
