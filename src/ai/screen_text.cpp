#include "ai/screen_text.hpp"

namespace pv::ai {

// No recognition engine yet: nothing is read, never a made-up result.
std::vector<core::ScreenLabel> ocr_screen() { return {}; }

}  // namespace pv::ai
