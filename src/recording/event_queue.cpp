#include "recording/event_queue.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace pv::recording {

std::int32_t pixel_of(double v) {
    if (!(v == v)) return 0;  // NaN
    double f = std::floor(v);
    if (f < INT32_MIN) return INT32_MIN;
    if (f > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(f);
}

void submit_event(core::RecorderState& recorder, InputEvent event, OwnerCheck check) {
    if (!recorder.recording || !recorder.log) return;
    if (!recorder.pending) {
        (void)recorder.log->append(event_line(event));
        return;
    }
    auto& p = *recorder.pending;
    PendingEvent e;
    e.event = std::move(event);
    e.check = check;
    e.x = recorder.mouse_x;
    e.y = recorder.mouse_y;
    e.at = std::chrono::steady_clock::now();
    e.log = recorder.log;
    {
        std::lock_guard<std::mutex> g(p.m);
        e.seq = ++p.next_seq;
        p.queue.push_back(std::move(e));
    }
    p.changed.notify_all();
}

void write_decided(SessionLog& log, const PendingEvent& e) {
    if (!e.keep) return;
    if (e.window_first) (void)log.append_held(event_line(*e.window_first));
    (void)log.append_held(event_line(e.event));
}

namespace {

bool holds_lines_of(const core::PendingEvents& p, const SessionLog* log) {
    return std::any_of(p.queue.begin(), p.queue.end(), [&](const PendingEvent& e) { return e.log.get() == log; });
}

// Takes the log's lines off the queue and writes them as they are now.
void flush_lines_of(core::PendingEvents& p, const std::shared_ptr<SessionLog>& log) {
    auto hold = log->hold();
    std::vector<PendingEvent> taken;
    {
        std::lock_guard<std::mutex> g(p.m);
        std::deque<PendingEvent> rest;
        for (auto& e : p.queue) {
            if (e.log == log) taken.push_back(std::move(e));
            else rest.push_back(std::move(e));
        }
        p.queue = std::move(rest);
        p.judged = 0;
        while (p.judged < p.queue.size() && p.queue[p.judged].judged) ++p.judged;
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
    {
        std::unique_lock<std::mutex> g(pending->m);
        pending->changed.wait_until(g, std::chrono::steady_clock::now() + bound,
                                    [&] { return !holds_lines_of(*pending, log.get()); });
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
