#include "recording/event_writer.hpp"

#include <algorithm>
#include <thread>

#include "common/files.hpp"
#include "recording/frame_image.hpp"
#include "recording/recorder.hpp"
#include "recording/session_files.hpp"

namespace pv::recording {

namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kCropHalfWidth = 400;
constexpr std::int32_t kCropHalfHeight = 200;
constexpr int kCropQuality = 92;

void keep_crop(const ClickCrop& crop, const std::filesystem::path& dir, std::uint64_t ts) {
    auto jpeg = encode_jpeg(rgba_to_rgb(crop.image), kCropQuality);
    if (!jpeg) return;
    (void)write_file_atomic(dir / click_crop_name(ts, crop.rect.x, crop.rect.y), *jpeg);
}

// The writer stage: line after line, once judged, its name asked and its crop kept, in order.
void write_lines(const std::shared_ptr<core::PendingEvents>& pending, const platform::ClickPlatform& platform,
                 const EventWriterOptions& options, const std::atomic<bool>* stop) {
    auto stopped = [stop] { return stop && stop->load(); };
    while (!stopped()) {
        PendingEvent head;
        std::size_t backlog = 0;
        {
            std::unique_lock<std::mutex> g(pending->m);
            auto work = [&] { return pending->queue.begin() != pending->next_to_judge || stopped(); };
            // Only a stop flag needs waking for; without one the writer sleeps until a line comes.
            if (stop) {
                if (!pending->changed.wait_for(g, 100ms, work)) continue;
            } else {
                pending->changed.wait(g, work);
            }
            if (pending->queue.begin() == pending->next_to_judge) continue;
            head = pending->queue.front();
            backlog = pending->queue.size();
        }
        auto* click = std::get_if<ClickEvent>(&head.event);
        // A window change (of its own or before a click) may bring an application the tree
        // has not met yet: meeting it here keeps that first contact out of a click's lookup.
        const bool new_window = head.keep && (std::holds_alternative<WindowChangeEvent>(head.event) ||
                                              (click && head.look_up && head.window_first));
        if (new_window && platform.elements && backlog <= options.max_backlog_for_lookup)
            platform.elements->get_ready(std::chrono::steady_clock::now() + options.lookup_bound);
        if (click && head.keep && head.look_up && platform.elements && backlog <= options.max_backlog_for_lookup) {
            auto deadline = std::chrono::steady_clock::now() + options.lookup_bound;
            auto name = platform.elements->name_at(pixel_of(click->x), pixel_of(click->y), head.top_window, deadline);
            if (name && !name->empty()) click->label = bounded_text(*name);
        }
        // On disk before its line: whoever has waited for the line finds the crop too.
        if (click && head.keep && head.crop) keep_crop(*head.crop, head.log->dir(), click->ts);
        {
            auto hold = head.log->hold();
            bool mine = false;
            {
                std::lock_guard<std::mutex> g(pending->m);
                // Unless a flush at the stop wrote it meanwhile, the line is still first.
                if (pending->queue.begin() != pending->next_to_judge && pending->queue.front().seq == head.seq) {
                    // Emptied of the crop it holds on to, kept for reuse. The session's log stays
                    // for the next line of the same session (the stop closes the file).
                    PendingEvent& used = pending->queue.front();
                    used.crop.reset();
                    used.window_first.reset();
                    pending->done.splice(pending->done.end(), pending->queue, pending->queue.begin());
                    mine = true;
                }
            }
            if (mine) write_decided(*head.log, head);
        }
        pending->changed.notify_all();
    }
}

}  // namespace

std::optional<platform::ScreenInfo> click_crop_rect(double x, double y, std::uint32_t desktop_width,
                                                    std::uint32_t desktop_height) {
    const std::int64_t px = pixel_of(x), py = pixel_of(y);
    const std::int64_t left = std::max<std::int64_t>(0, px - kCropHalfWidth);
    const std::int64_t top = std::max<std::int64_t>(0, py - kCropHalfHeight);
    const std::int64_t right = std::min<std::int64_t>(desktop_width, px + kCropHalfWidth);
    const std::int64_t bottom = std::min<std::int64_t>(desktop_height, py + kCropHalfHeight);
    if (right <= left || bottom <= top) return std::nullopt;
    platform::ScreenInfo rect;
    rect.x = static_cast<std::int32_t>(left);
    rect.y = static_cast<std::int32_t>(top);
    rect.width = static_cast<std::uint32_t>(right - left);
    rect.height = static_cast<std::uint32_t>(bottom - top);
    return rect;
}

void run_event_writer(Locked<core::RecorderState>& recorder, const platform::ClickPlatform& platform,
                      const EventWriterOptions& options, const std::atomic<bool>* stop) {
    auto pending = std::make_shared<core::PendingEvents>();
    {
        auto st = recorder.lock();
        if (st->pending) pending = st->pending;
        else st->pending = pending;
    }
    std::atomic<bool> judge_stop{false};
    std::thread judge([&] { run_event_judge(recorder, pending, platform, options, judge_stop); });
    write_lines(pending, platform, options, stop);
    {
        std::lock_guard<std::mutex> g(pending->inbox_m);  // so the judge cannot miss the wake-up
        judge_stop = true;
    }
    pending->inbox_changed.notify_all();
    judge.join();
}

}  // namespace pv::recording
