#pragma once
// Typing a text by way of the clipboard and Control+V.
#include <string>

#include "replay/replay_ports.hpp"

namespace pv::replay {

// Sets the clipboard, then Control+V. Nothing is pasted when the clipboard cannot be set (it
// may hold something else, even a secret); Control is released whenever it went down.
void paste_text(ReplayPorts& ports, const std::string& text);

}  // namespace pv::replay
