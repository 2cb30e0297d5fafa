#include "recording/event_queue.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <list>
#include <thread>

namespace pv::recording {

std::int32_t pixel_of(double v) {
    if (!(v == v)) return 0;  // NaN
    double f = std::floor(v);
    if (f < INT32_MIN) return INT32_MIN;
    if (f > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(f);
}

// Hot: with the input callback (recorder.cpp).
[[gnu::hot]] void submit_event(core::RecorderState& recorder, InputEvent event, OwnerCheck check, Wake wake_when) {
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
        if (p.spare.empty())
            p.inbox.emplace_back();
        else
            p.inbox.splice(p.inbox.end(), p.spare, p.spare.begin());
        PendingEvent& e = p.inbox.back();
        e.seq = ++p.next_seq;
        e.event = std::move(event);
        e.check = check;
        e.x = recorder.mouse_x;
        e.y = recorder.mouse_y;
        e.at = at;
        // An entry used again keeps the session's log it had: while the session lasts, the
        // callback never touches the log's use count, which the writer's threads keep changing.
        if (e.log != recorder.log) e.log = recorder.log;
        e.clear_verdict();
        wake = wake_when == Wake::Now && p.judge_waiting;
    }
    if (wake) p.inbox_changed.notify_one();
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
    auto of_log = [&](const PendingEvent& e) { return e.log.get() == log; };
    std::lock_guard<std::mutex> gi(p.inbox_m);
    std::lock_guard<std::mutex> g(p.m);
    return p.moving || std::any_of(p.inbox.begin(), p.inbox.end(), of_log) ||
           std::any_of(p.queue.begin(), p.queue.end(), of_log);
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
                for (auto* from : {&p.queue, &p.inbox})
                    for (auto it = from->begin(); it != from->end();) {
                        auto next = std::next(it);
                        if (it->log == log) taken.splice(taken.end(), *from, it);
                        it = next;
                    }
                p.next_to_judge =
                    std::find_if(p.queue.begin(), p.queue.end(), [](const PendingEvent& e) { return !e.judged; });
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
