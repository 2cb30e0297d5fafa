#pragma once
// Commands that only read or change a part of the application state.
#include "core/command.hpp"

namespace pv::core {

Reply get_processing_status(CallEnv& env);
Reply get_last_pattern_match(CallEnv& env);
Reply clear_last_pattern_match(CallEnv& env);

}  // namespace pv::core
