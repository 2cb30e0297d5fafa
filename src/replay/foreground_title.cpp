/*
 * Reads the foreground title through the recording's reader, so replay and recording agree.
 */
#include "replay/foreground_title.hpp"

#include "recording/recorder.hpp"

namespace pv::replay {

std::optional<std::string> foreground_title(platform::ActiveWindow& window) {
    return recording::active_window_title(window);
}

}  // namespace pv::replay
