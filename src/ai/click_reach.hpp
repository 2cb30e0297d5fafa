#pragma once
// A click takes the text whose left/top corner lies within 150 px of it, and a phrase runs
// right and down from its corner; so only a part of the picture around the click can hold the
// click's label. Reading that part alone halves the work on pictures dense with text.
#include <cstdint>

#include "ai/ocr_engine.hpp"

namespace pv::ai {

struct ClickReach {
    std::int32_t reach = 150;     // the label rule's distance
    std::int32_t run_right = 400;  // the longest phrase read whole
    std::int32_t run_down = 40;   // the tallest line read whole
};

// The part of a width x height picture that can hold the label of a click at (x, y), in the
// picture's pixels; empty when the click's reach misses the picture.
TextRect click_reach_rect(std::uint32_t width, std::uint32_t height, double x, double y, const ClickReach& r = {});

// The phrases of that part, at the picture's pixels.
Result<std::vector<RecognizedText>> recognize_near_click(OcrEngine& engine, const platform::RgbaImage& picture,
                                                         double x, double y, const ClickReach& r = {});

}  // namespace pv::ai
