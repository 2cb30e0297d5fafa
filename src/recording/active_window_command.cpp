#include "recording/active_window_command.hpp"

#include "recording/recorder.hpp"

namespace pv::recording {

core::Reply get_active_window(core::CallEnv& env) {
    return core::reply_text(active_window_title(*env.desktop.platform.active_window).value_or(""));
}

}  // namespace pv::recording
