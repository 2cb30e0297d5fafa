// The event writer's fast stage: each line judged right after it happened, in order.
#include <list>
#include <variant>

#include "recording/event_writer.hpp"
#include "recording/recorder.hpp"

namespace pv::recording {

namespace {

constexpr std::size_t kSpareKept = 1024;

bool is_own(platform::OwnWindows* own, const PendingEvent& e) {
    if (!own) return false;
    switch (e.check) {
        case OwnerCheck::Pointer: return own->at_point(pixel_of(e.x), pixel_of(e.y));
        case OwnerCheck::Focus: return own->has_focus(pixel_of(e.x), pixel_of(e.y));
        case OwnerCheck::None: return false;
    }
    return false;
}

// The buttons whose click counts in a step; the extra ones do not move a click to its window.
bool belongs_to_its_window(const std::string& button) {
    return button == "left" || button == "middle" || button == "right";
}

bool room_for_crop(platform::FreeSpace* free_space, const std::filesystem::path& dir, std::uint64_t reserve) {
    if (!free_space) return true;
    auto bytes = free_space->free_bytes(dir);
    return !bytes || *bytes >= reserve;
}

// The screen around the click, grabbed now, before the click's effect spreads over it.
std::shared_ptr<const ClickCrop> grab_crop(platform::ScreenCapture& capture, double x, double y) {
    auto desktop = capture.desktop();
    if (!desktop) return nullptr;
    auto rect = click_crop_rect(x, y, desktop->width, desktop->height);
    if (!rect) return nullptr;
    auto image = capture.grab(*rect);
    if (!image) return nullptr;
    if (image->width == 0 || image->height == 0 || !platform::holds_its_pixels(*image)) return nullptr;
    return std::make_shared<const ClickCrop>(ClickCrop{*rect, std::move(*image)});
}

// What the fast stage carries from line to line.
struct Judge {
    const platform::ClickPlatform& platform;
    const EventWriterOptions& options;
    std::shared_ptr<SessionLog> titles_of;  // the session `last_title` belongs to
    std::string last_title;
    std::optional<std::uint64_t> last_crop_ts;

    // Fills the verdict; answers the title the line makes the last one written, if any.
    std::optional<std::string> judge(PendingEvent& e) {
        if (e.log != titles_of) {
            titles_of = e.log;
            last_title.clear();
        }
        if (auto* change = std::get_if<WindowChangeEvent>(&e.event)) {
            if (change->title == last_title) {
                e.keep = false;
                return std::nullopt;
            }
            return change->title;
        }
        if (is_own(platform.own_windows.get(), e)) {
            e.keep = false;
            return std::nullopt;
        }
        auto* click = std::get_if<ClickEvent>(&e.event);
        if (!click) return std::nullopt;
        std::optional<std::string> title;
        if (platform.stack)
            if (auto top = platform.stack->top_window_at(pixel_of(e.x), pixel_of(e.y), e.at)) {
                e.top_window = top->id;
                if (top->title && belongs_to_its_window(click->button)) {
                    std::string t = bounded_text(*top->title);
                    if (!t.empty() && t != last_title) {
                        e.window_first = WindowChangeEvent{t, url_of_title(t), click->ts};
                        title = std::move(t);
                    }
                }
            }
        e.look_up = !click->label && platform.elements;
        if (platform.capture && last_crop_ts != click->ts &&
            room_for_crop(platform.free_space.get(), e.log->dir(), options.crop_reserve_bytes)) {
            e.crop = grab_crop(*platform.capture, click->x, click->y);
            if (e.crop) last_crop_ts = click->ts;
        }
        return title;
    }
};

}  // namespace

void run_event_judge(Locked<core::RecorderState>& recorder, const std::shared_ptr<core::PendingEvents>& pending,
                     const platform::ClickPlatform& platform, const EventWriterOptions& options,
                     const std::atomic<bool>& stop) {
    Judge judge{platform, options, nullptr, {}, std::nullopt};
    // The inbox taken last, emptied, its room kept for the next swap; written entries to fill
    // again.
    Inbox taken;
    taken.reserve(kInboxSlots);
    std::list<PendingEvent> spare;
    while (!stop) {
        PendingEvent e;
        bool have = false;
        {
            std::lock_guard<std::mutex> g(pending->m);
            if (pending->next_to_judge != pending->queue.end()) {
                const PendingEvent& next = *pending->next_to_judge;
                e.seq = next.seq;
                e.event = next.event;
                e.check = next.check;
                e.x = next.x;
                e.y = next.y;
                e.at = next.at;
                e.log = next.log;
                have = true;
            }
        }
        if (!have) {
            // Everything judged: the lines that came meanwhile, all at once.
            {
                std::lock_guard<std::mutex> g(pending->m);
                spare.splice(spare.end(), pending->done);
            }
            if (spare.size() > kSpareKept) spare.resize(kSpareKept);
            {
                std::unique_lock<std::mutex> gi(pending->inbox_m);
                // Asleep until woken: by the input listener once it has handed over a batch of
                // events, by any other line's submit, by the stop's drain.
                pending->judge_waiting = true;
                pending->inbox_changed.wait(gi, [&] { return !pending->inbox.empty() || stop; });
                pending->judge_waiting = false;
                take_inbox(*pending, taken);
                pending->moving = !taken.empty();
            }
            // The lines are made here, off the callback: key and button names, entries.
            std::list<PendingEvent> came;
            unpack_inbox(taken, came, spare);
            std::lock_guard<std::mutex> g(pending->m);
            const bool all_judged = pending->next_to_judge == pending->queue.end();
            auto first = came.empty() ? pending->queue.end() : came.begin();
            pending->queue.splice(pending->queue.end(), came);
            if (all_judged) pending->next_to_judge = first;
            pending->moving = false;
            continue;
        }
        auto title = judge.judge(e);
        if (title) {
            judge.last_title = *title;
            auto st = recorder.lock();
            if (st->log == e.log) st->last_window_title = *title;
        }
        {
            std::lock_guard<std::mutex> g(pending->m);
            // Unless a flush at the stop took it meanwhile, the line is still the next to judge.
            if (pending->next_to_judge != pending->queue.end() && pending->next_to_judge->seq == e.seq) {
                PendingEvent& q = *pending->next_to_judge;
                q.keep = e.keep;
                q.window_first = std::move(e.window_first);
                q.top_window = e.top_window;
                q.look_up = e.look_up;
                q.crop = std::move(e.crop);
                q.judged = true;
                ++pending->next_to_judge;
            }
        }
        pending->changed.notify_all();
        if (title && options.on_window_change) options.on_window_change(*title);
    }
}

}  // namespace pv::recording
