#include "recording/event_queue.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <list>
#include <string>
#include <thread>
#include <utility>

#include "recording/key_names.hpp"
#include "recording/recorder.hpp"

namespace pv::recording {

std::int32_t pixel_of(double v) {
    if (!(v == v)) return 0;  // NaN
    double f = std::floor(v);
    if (f < INT32_MIN) return INT32_MIN;
    if (f > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(f);
}

InputEvent event_of(const RawEvent& raw, double x, double y) {
    switch (raw.kind) {
        case RawEvent::Kind::Key:
            return KeyEvent{raw.vk != 0 ? key_name(raw.vk) : "Unknown(" + std::to_string(raw.keycode) + ")", raw.ts};
        case RawEvent::Kind::Click:
            return ClickEvent{x, y, button_name(raw.button), raw.ts, std::nullopt};
        case RawEvent::Kind::Scroll:
            return ScrollEvent{raw.wheel, raw.ts};
    }
    return KeyEvent{};
}

const std::shared_ptr<SessionLog>& Inbox::log_of(const InboxSlot& s) const {
    for (auto it = logs.rbegin(); it != logs.rend(); ++it)
        if (it->get() == s.log) return *it;
    static const std::shared_ptr<SessionLog> none;
    return none;  // not reached: every slot's session is in `logs`
}

void Inbox::fill(const InboxSlot& s, PendingEvent& e) {
    e.seq = s.seq;
    e.check = s.check;
    e.x = s.x;
    e.y = s.y;
    e.at = s.at;
    e.log = log_of(s);
    if (s.made) {
        e.event = std::move(made[s.code]);
        return;
    }
    RawEvent raw;
    raw.kind = s.kind;
    raw.button = static_cast<platform::MouseButton>(s.button);
    (s.unnamed ? raw.keycode : raw.vk) = s.code;
    raw.wheel = s.wheel;
    raw.ts = s.ts;
    e.event = event_of(raw, s.x, s.y);
}

namespace {

// The next slot of the inbox, its line's place in order, time and session filled in. Hot: with
// the input callback (recorder.cpp).
[[gnu::hot]] InboxSlot& next_slot(core::RecorderState& recorder, core::PendingEvents& p,
                                  std::chrono::steady_clock::time_point at, OwnerCheck check) {
    InboxSlot& s = p.inbox.slots.emplace_back();
    s.seq = ++p.next_seq;
    s.at = at;
    s.x = recorder.mouse_x;
    s.y = recorder.mouse_y;
    if (recorder.log.get() != p.inbox_log) {
        p.inbox.logs.push_back(recorder.log);
        p.inbox_log = recorder.log.get();
    }
    s.log = p.inbox_log;
    s.check = check;
    return s;
}

}  // namespace

void submit_event(core::RecorderState& recorder, InputEvent event, OwnerCheck check, Wake wake_when) {
    if (!recorder.recording || !recorder.log) return;
    if (!recorder.pending) {
        (void)recorder.log->append(event_line(event));
        return;
    }
    auto& p = *recorder.pending;
    const auto at = std::chrono::steady_clock::now();
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(p.inbox_m);
        InboxSlot& s = next_slot(recorder, p, at, check);
        s.made = true;
        s.code = static_cast<std::uint32_t>(p.inbox.made.size());
        p.inbox.made.push_back(std::move(event));
        wake = wake_when == Wake::Now && p.judge_waiting;
    }
    if (wake) p.inbox_changed.notify_one();
}

// Hot: with the input callback (recorder.cpp).
[[gnu::hot]] void submit_event(core::RecorderState& recorder, const RawEvent& event, Wake wake_when) {
    if (!recorder.recording || !recorder.log) return;
    if (!recorder.pending) {
        (void)recorder.log->append(event_line(event_of(event, recorder.mouse_x, recorder.mouse_y)));
        return;
    }
    auto& p = *recorder.pending;
    const auto at = std::chrono::steady_clock::now();
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(p.inbox_m);
        InboxSlot& s =
            next_slot(recorder, p, at, event.kind == RawEvent::Kind::Key ? OwnerCheck::Focus : OwnerCheck::Pointer);
        s.ts = event.ts;
        s.unnamed = event.kind == RawEvent::Kind::Key && event.vk == 0;
        s.code = s.unnamed ? event.keycode : event.vk;
        s.wheel = event.wheel;
        s.kind = event.kind;
        s.button = static_cast<std::uint8_t>(event.button);
        s.made = false;
        wake = wake_when == Wake::Now && p.judge_waiting;
    }
    if (wake) p.inbox_changed.notify_one();
}

void take_inbox(core::PendingEvents& p, Inbox& into) {
    into.slots.clear();
    into.made.clear();
    into.logs.clear();
    // The recorder's session stays named in the inbox left behind.
    if (!p.inbox.logs.empty()) into.logs.push_back(p.inbox.logs.back());
    std::swap(p.inbox, into);
}

void unpack_inbox(Inbox& from, std::list<PendingEvent>& to, std::list<PendingEvent>& spare) {
    for (const InboxSlot& s : from.slots) {
        if (spare.empty())
            to.emplace_back();
        else
            to.splice(to.end(), spare, spare.begin());
        PendingEvent& e = to.back();
        e.clear_verdict();
        from.fill(s, e);
    }
    from.slots.clear();
    from.made.clear();
    from.logs.clear();
}

namespace {

void wake_for_inbox(core::PendingEvents& p) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(p.inbox_m);
        wake = p.judge_waiting && !p.inbox.empty();
    }
    if (wake) p.inbox_changed.notify_one();
}

}  // namespace

void wake_fast_stage(Locked<core::RecorderState>& recorder) {
    std::shared_ptr<core::PendingEvents> pending = recorder.lock()->pending;
    if (pending) wake_for_inbox(*pending);
}

void write_decided(SessionLog& log, const PendingEvent& e) {
    if (!e.keep) return;
    if (e.window_first) (void)log.append_held(event_line(*e.window_first));
    (void)log.append_held(event_line(e.event));
}

namespace {

bool holds_lines_of(core::PendingEvents& p, const SessionLog* log) {
    std::lock_guard<std::mutex> gi(p.inbox_m);
    std::lock_guard<std::mutex> g(p.m);
    return p.moving ||
           std::any_of(p.inbox.slots.begin(), p.inbox.slots.end(), [&](const InboxSlot& s) { return s.log == log; }) ||
           std::any_of(p.queue.begin(), p.queue.end(), [&](const PendingEvent& e) { return e.log.get() == log; });
}

// Takes the log's lines off the queue and the inbox and writes them as they are now.
void flush_lines_of(core::PendingEvents& p, const std::shared_ptr<SessionLog>& log) {
    auto hold = log->hold();
    std::list<PendingEvent> taken;
    for (int tries = 0;; ++tries) {
        {
            std::lock_guard<std::mutex> gi(p.inbox_m);
            std::lock_guard<std::mutex> g(p.m);
            // Lines on their way from the inbox to the queue are in neither: wait the moment out.
            if (!p.moving || tries >= 1000) {
                for (auto it = p.queue.begin(); it != p.queue.end();) {
                    auto next = std::next(it);
                    if (it->log == log) taken.splice(taken.end(), p.queue, it);
                    it = next;
                }
                p.next_to_judge =
                    std::find_if(p.queue.begin(), p.queue.end(), [](const PendingEvent& e) { return !e.judged; });
                // The inbox keeps the other sessions' slots, in order.
                auto& slots = p.inbox.slots;
                std::size_t kept = 0;
                for (std::size_t i = 0; i < slots.size(); ++i) {
                    if (slots[i].log == log.get())
                        p.inbox.fill(slots[i], taken.emplace_back());
                    else
                        slots[kept++] = slots[i];
                }
                slots.resize(kept);
                break;
            }
        }
        std::this_thread::yield();
    }
    p.changed.notify_all();
    for (const auto& e : taken) write_decided(*log, e);
}

}  // namespace

void drain_pending(Locked<core::RecorderState>& recorder, std::chrono::milliseconds bound) {
    std::shared_ptr<core::PendingEvents> pending;
    std::shared_ptr<SessionLog> log;
    {
        auto st = recorder.lock();
        pending = st->pending;
        log = st->log;
    }
    if (!pending || !log) return;
    // No new line of the log comes (the recorder has stopped taking input); those waiting move
    // from the inbox to the queue and off it, the last ones maybe still without their wake.
    wake_for_inbox(*pending);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (holds_lines_of(*pending, log.get()) && std::chrono::steady_clock::now() < deadline) {
        std::unique_lock<std::mutex> g(pending->m);
        pending->changed.wait_until(g, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
    }
    flush_lines_of(*pending, log);
}

void stop_recording(Locked<core::RecorderState>& recorder, std::chrono::milliseconds bound) {
    recorder.lock()->recording = false;
    drain_pending(recorder, bound);
    std::shared_ptr<SessionLog> log;
    {
        auto st = recorder.lock();
        log = std::move(st->log);
        st->log.reset();
    }
    if (log) log->close();
}

}  // namespace pv::recording
