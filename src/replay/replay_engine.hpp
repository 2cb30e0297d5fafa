#pragma once
// The body of the replay thread: one pattern's steps done again on the live desktop.
#include <cstddef>
#include <string>

#include "common/result.hpp"

#include "learning/behavior_pattern.hpp"
#include "replay/replay_context.hpp"
#include "replay/replay_ports.hpp"

namespace pv::replay {

// Ends when the steps are done, when an application cannot be brought to the front, or as soon
// as the running flag is found cleared: every port is called through stopping_ports, so every
// wait wakes for it, and after it nothing is written to the status and nothing is injected but
// the releases of what is held. Whatever goes wrong inside ends the replay with an error in the
// status, also with every key and button released; nothing leaves this function by an exception.
void run_replay(ReplayContext context, ReplayPorts& ports) noexcept;

// Far above any text a person types into one field, far below what would strain memory.
inline constexpr std::size_t kTypedTextLimit = std::size_t{1} << 20;

// Every non-overlapping occurrence of each variable's name replaced by its value, names in
// map order, each working on the result of the ones before; an error once the text would grow
// past `limit` bytes.
Result<std::string> apply_variables(std::string text, const std::map<std::string, std::string>& variables,
                                    std::size_t limit = kTypedTextLimit);

// Ends the replay with `error` unless it was stopped or has ended already; also written as a
// diagnostic line when `diagnostics` is given. Never throws.
void end_replay_with_error(const Shared<replay::ReplayStatus>& status, const std::string& error,
                           DiagnosticSink* diagnostics = nullptr) noexcept;

// "Replay failed: <what>. Replay stopped.", the error of a replay that something inside broke.
inline std::string replay_failed_text(const std::string& what) { return "Replay failed: " + what + ". Replay stopped."; }

}  // namespace pv::replay
