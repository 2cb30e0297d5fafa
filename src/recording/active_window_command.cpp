#include "recording/active_window_command.hpp"

#include "recording/recorder.hpp"

namespace pv::recording {

core::Reply get_active_window(core::CallEnv&) { return core::reply_text(active_window_title().value_or("")); }

}  // namespace pv::recording
