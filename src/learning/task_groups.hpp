#pragma once
// Crells gathered into tasks by the pattern each one matches, and how close a task is to
// being automatable.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/command.hpp"
#include "learning/behavior_pattern.hpp"
#include "learning/crells.hpp"

namespace pv::learning {

// A "%d %b %Y, %H:%M" text as (year, month, day, hour, minute), compared as a tuple; none when
// the text is not exactly in that form.
std::optional<std::array<int, 5>> parse_display_date(std::string_view text);

// The groups as a JSON array value (keys sorted when written as a map reply).
json::Value task_groups(const std::vector<Crell>& crells, const std::vector<BehaviorPattern>& patterns);

struct Readiness {
    std::string status;
    std::string message;
};
Readiness readiness_of(float confidence, std::uint32_t recording_count);

json::Value pattern_insight(std::string_view task_type, const std::vector<BehaviorPattern>& patterns);

core::Reply get_task_groups(core::CallEnv& env);
core::Reply get_pattern_insight(core::CallEnv& env, std::string task_type);

}  // namespace pv::learning
