#include "recording/event_writer.hpp"

#include <algorithm>
#include <cmath>

#include "common/files.hpp"
#include "recording/frame_image.hpp"
#include "recording/recorder.hpp"
#include "recording/session_files.hpp"

namespace pv::recording {

namespace {

constexpr std::int32_t kCropHalfWidth = 400;
constexpr std::int32_t kCropHalfHeight = 200;
constexpr int kCropQuality = 92;

std::int32_t pixel_of(double v) {
    if (!(v == v)) return 0;  // NaN
    double f = std::floor(v);
    if (f < INT32_MIN) return INT32_MIN;
    if (f > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(f);
}

struct Crop {
    platform::ScreenInfo rect;
    platform::RgbaImage image;
};

// The screen around the click, grabbed now; encoded later, once the line is written.
std::optional<Crop> grab_crop(platform::ScreenCapture& capture, double x, double y) {
    auto desktop = capture.desktop();
    if (!desktop) return std::nullopt;
    auto rect = click_crop_rect(x, y, desktop->width, desktop->height);
    if (!rect) return std::nullopt;
    auto image = capture.grab(*rect);
    if (!image) return std::nullopt;
    if (image->width == 0 || image->height == 0 || !platform::holds_its_pixels(*image)) return std::nullopt;
    return Crop{*rect, std::move(*image)};
}

void keep_crop(const Crop& crop, const std::filesystem::path& dir, std::uint64_t ts) {
    auto jpeg = encode_jpeg(rgba_to_rgb(crop.image), kCropQuality);
    if (!jpeg) return;
    (void)write_file_atomic(dir / click_crop_name(ts, crop.rect.x, crop.rect.y), *jpeg);
}

bool is_own(platform::OwnWindows* own, const PendingEvent& e) {
    if (!own) return false;
    switch (e.check) {
        case OwnerCheck::Pointer: return own->at_point(pixel_of(e.x), pixel_of(e.y));
        case OwnerCheck::Focus: return own->has_focus(pixel_of(e.x), pixel_of(e.y));
        case OwnerCheck::None: return false;
    }
    return false;
}

}  // namespace

void queue_event(core::RecorderState& recorder, InputEvent event, OwnerCheck check, double x, double y) {
    auto& p = *recorder.pending;
    p.queue.push_back(PendingEvent{++p.next_seq, std::move(event), check, x, y});
    p.changed.notify_all();
}

void flush_pending(core::RecorderState& recorder) {
    if (!recorder.pending || recorder.pending->queue.empty()) return;
    for (const auto& e : recorder.pending->queue) append_event_line(recorder, e.event);
    recorder.pending->queue.clear();
    recorder.pending->changed.notify_all();
}

void drain_pending(Locked<core::RecorderState>& recorder, std::chrono::milliseconds bound) {
    auto st = recorder.lock();
    auto pending = st->pending;
    if (!pending) return;
    st.wait_until(pending->changed, std::chrono::steady_clock::now() + bound,
                  [&] { return pending->queue.empty(); });
    flush_pending(*st);
}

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
    auto stopped = [stop] { return stop && stop->load(); };
    std::optional<std::uint64_t> last_crop_ts;
    while (!stopped()) {
        PendingEvent head;
        std::filesystem::path dir;
        std::size_t backlog = 0;
        {
            auto st = recorder.lock();
            auto work = [&] { return !pending->queue.empty() || stopped(); };
            // Only a stop flag needs waking for; without one the writer sleeps until a line comes.
            if (stop) {
                if (!st.wait_until(pending->changed, std::chrono::steady_clock::now() + std::chrono::milliseconds(100), work))
                    continue;
            } else {
                st.wait(pending->changed, work);
            }
            if (pending->queue.empty()) continue;
            head = pending->queue.front();
            dir = st->session_dir;
            backlog = pending->queue.size();
        }

        const bool own = is_own(platform.own_windows.get(), head);
        std::optional<Crop> crop;
        auto* click = std::get_if<ClickEvent>(&head.event);
        if (click && !own) {
            // The screen first: it is to show what was clicked, before the click's effect grows.
            if (platform.capture && !dir.empty() && last_crop_ts != click->ts)
                crop = grab_crop(*platform.capture, click->x, click->y);
            if (!click->label && platform.elements && backlog <= options.max_backlog_for_lookup) {
                auto deadline = std::chrono::steady_clock::now() + options.lookup_bound;
                auto name = platform.elements->name_at(pixel_of(click->x), pixel_of(click->y), 0, deadline);
                if (name && !name->empty()) click->label = bounded_text(*name);
            }
        }

        // On disk before its line: whoever has waited for the line finds the crop too.
        if (crop) {
            last_crop_ts = click->ts;
            keep_crop(*crop, dir, click->ts);
        }
        {
            auto st = recorder.lock();
            // Unless a flush wrote it meanwhile (stop or a new session), the line is still first.
            if (!pending->queue.empty() && pending->queue.front().seq == head.seq) {
                pending->queue.pop_front();
                if (!own) append_event_line(*st, head.event);
                pending->changed.notify_all();
            }
        }
    }
}

}  // namespace pv::recording
