#pragma once
// A window that exposes nothing below its frame to accessibility (a page whose browser built no
// tree, a drawn canvas) still shows its labels: they are read off that window's part of the
// screen.
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.hpp"
#include "replay/replay_ports.hpp"
#include "replay/target_finding.hpp"

namespace pv::replay {

// The window's frame when a lookup's answer is a window with nothing named below it.
std::optional<platform::ElementRect> bare_window(const std::vector<platform::NamedElement>& found);

// The centre of the first phrase read in `window` whose text and the label match (either,
// lowercased, contains the other); none when no phrase does.
std::optional<Point> find_text_point(ReplayPorts& ports, const std::string& label, const platform::ElementRect& window);

}  // namespace pv::replay
