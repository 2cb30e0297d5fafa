#pragma once
// How a replay honours stop_replay: one check of the status's running flag, behind every port
// the engine calls and every status write, so no new call can forget it.
#include <memory>
#include <utility>

#include "common/locked.hpp"
#include "replay/replay_ports.hpp"
#include "replay/replay_state.hpp"

namespace pv::replay {

// Unwinds the replay thread from wherever it sees the stop. Not a std::exception, so nothing
// on the way mistakes it for a failure.
struct ReplayStopped {};

// The stop of one replay: its status's running flag cleared.
class ReplayStop {
public:
    explicit ReplayStop(Shared<ReplayStatus> status) : status_(std::move(status)) {}
    bool stopped() const { return !status_->lock()->running; }
    // Throws ReplayStopped once stopped.
    void check() const {
        if (stopped()) throw ReplayStopped{};
    }
    // Applies `change` to the status and answers a copy; once stopped it throws ReplayStopped
    // instead, decided under the same lock, so the stop's own text stays.
    template <class F>
    ReplayStatus write(F&& change) const {
        auto s = status_->lock();
        if (!s->running) throw ReplayStopped{};
        change(*s);
        return *s;
    }

private:
    Shared<ReplayStatus> status_;
};

// `ports` with every port behind `stop`: no call starts once the replay is stopped, and a call
// under way when the stop comes has its answer dropped (ReplayStopped instead); every wait
// wakes for the stop within the clock's check interval. Two kinds of call go on after a stop,
// since they undo what the replay did: the release of a key or button it pressed and has not
// released, and putting back the clipboard text it read last. Diagnostics are never stopped.
ReplayPorts stopping_ports(const ReplayPorts& ports, std::shared_ptr<const ReplayStop> stop);

}  // namespace pv::replay
