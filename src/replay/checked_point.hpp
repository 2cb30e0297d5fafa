#pragma once
// Where a found element is clicked: its centre, unless a hit test there shows that a click
// would reach something else (toolkits that report their controls away from where they draw
// them).
#include <cstdint>

#include "platform/accessibility.hpp"
#include "replay/replay_ports.hpp"
#include "replay/target_finding.hpp"

namespace pv::replay {

// All hit tests for one element together.
inline constexpr std::uint64_t kPointCheckBudgetMs = 1000;

// The centre of `target` (an element as the lookup found it) when a click there reaches it or
// an element inside it, or when that cannot be told. Otherwise the first point that does of:
// the centre moved by how far the elements hit there are drawn from their rectangles, then
// points spread over the target's rectangle; a diagnostic line names the point taken, or says
// that none was, and then the centre stays.
Point checked_click_point(ReplayPorts& ports, const platform::NamedElement& target);

}  // namespace pv::replay
