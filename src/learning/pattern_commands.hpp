#pragma once
// The commands that work on the pattern store directly.
#include <string>

#include "core/command.hpp"

namespace pv::learning {

core::Reply get_patterns(core::CallEnv& env);
core::Reply export_patterns(core::CallEnv& env);
core::Reply import_patterns(core::CallEnv& env, std::string data);
core::Reply delete_pattern(core::CallEnv& env, std::string id);
core::Reply delete_pattern_group(core::CallEnv& env, std::string task_type, std::string dominant_app);

}  // namespace pv::learning
