#pragma once
#include "core/command.hpp"

namespace pv::recording {

// The foreground window's title, "" when there is none.
core::Reply get_active_window(core::CallEnv& env);

}  // namespace pv::recording
