#pragma once
// The live pattern watch: one short-lived detached thread per change of the foreground window
// while recording. It holds only its copy of the title and its reference to the slot.
#include <optional>
#include <string>

#include "common/locked.hpp"
#include "core/app_state.hpp"
#include "core/data_dir.hpp"

namespace pv::learning {

// Starts the thread, which reads the patterns of `data`. A thread that cannot be started ends
// the process (fatal).
void start_pattern_watch(core::DataDir data, std::string title,
                         Shared<std::optional<core::LastPatternMatch>> last_match);

}  // namespace pv::learning
