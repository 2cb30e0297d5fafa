#pragma once
// A text read off the screen and the point it was read at (the left/top corner of its phrase),
// in desktop pixels.
#include <cstdint>
#include <string>

namespace pv::ai {

struct ScreenLabel {
    std::string text;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

}  // namespace pv::ai
