#pragma once
// A window that exposes nothing to accessibility below its frame (a page whose browser built no
// tree or never joined the bus, a drawn canvas) still shows its labels: they are read off that
// window's part of the screen.
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.hpp"
#include "replay/replay_ports.hpp"
#include "replay/target_finding.hpp"

namespace pv::replay {

// The part of the screen that holds the application's window when a lookup's answer shows no
// content in it: `found` is a window alone, or empty (nothing found at all). The window is the
// listed one of that title, else of the foreground's title, else the first whose title matches
// the application; a window alone in the answer but not listed is read at its frame. None when
// the answer holds content (its miss stands) or no such window is there.
std::optional<platform::ElementRect> bare_window_area(ReplayPorts& ports,
                                                      const std::vector<platform::NamedElement>& found,
                                                      const std::string& app);

// The two-way test for a recognised phrase, in lowercase: the phrase contains the label, or the
// label contains the phrase as whole words. A stray glyph read as a letter ("v" off a chevron)
// lies inside nearly every label, so a piece of a word does not count. An empty phrase matches
// nothing.
bool text_matches(const std::string& phrase, const std::string& label);

// The centre of the first phrase read in `window` that matches the label (text_matches); none
// when no phrase does.
std::optional<Point> find_text_point(ReplayPorts& ports, const std::string& label, const platform::ElementRect& window);

}  // namespace pv::replay
