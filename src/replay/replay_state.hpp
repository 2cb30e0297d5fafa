#pragma once
// One program's replay: the status the pages poll and whether its thread lives.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "common/json_record.hpp"
#include "common/locked.hpp"
#include "core/app_state.hpp"

namespace pv::replay {

struct ReplayStatus {
    bool running = false;
    std::uint64_t current_step = 0;
    std::uint64_t total_steps = 0;
    std::string current_action;
    std::optional<std::string> error;
};

// Whether the replay thread lives (from a successful start until the thread let go of its
// context). One replay per program: a second thread would drive the same status and desktop.
// Shared, so the thread keeps it after the state that started it.
struct ReplayThread {
    std::atomic<bool> alive{false};
};

struct ReplayState {
    Shared<ReplayStatus> status = make_shared_locked<ReplayStatus>();
    std::shared_ptr<ReplayThread> thread = std::make_shared<ReplayThread>();
};

// The replay part of `state`, made on first use.
inline std::shared_ptr<ReplayState> replay_state(const core::AppState& state) { return state.replay.get(); }

}  // namespace pv::replay

template <>
struct pv::json::Record<pv::replay::ReplayStatus> {
    static constexpr const char* name = "ReplayStatus";
    static auto fields() {
        using R = pv::replay::ReplayStatus;
        return std::tuple{field("running", &R::running), field("current_step", &R::current_step),
                          field("total_steps", &R::total_steps),
                          field("current_action", &R::current_action), field("error", &R::error)};
    }
};
