#pragma once
// The foreground window's title as the recording reads it (valid UTF-8, at most 511 UTF-16
// units, none when empty). Kept in a file of its own: the recording's header brings the input
// observer's MouseButton, which clashes with the injector's of the same name.
#include <optional>
#include <string>

#include "platform/active_window.hpp"

namespace pv::replay {

std::optional<std::string> foreground_title(platform::ActiveWindow& window);

}  // namespace pv::replay
