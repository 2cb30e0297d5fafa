#pragma once
// Text read off the live screen for the replay.
#include <vector>

#include "core/app_state.hpp"

namespace pv::ai {

// The recognised texts of the first screen, each at the left/top corner of its rectangle in
// the grabbed picture's pixels. Empty when the engine cannot be built or the screen cannot be
// grabbed.
std::vector<core::ScreenLabel> ocr_screen();

}  // namespace pv::ai
