/*
 * Cuts out the part of a picture where a click's label can lie and reads text only there.
 * click_reach_rect widens the click point by the reach on the left and top and by the reach plus
 * the run on the right and bottom, clamped to the picture. recognize_near_click copies that
 * rectangle row by row into an image of its own, runs the engine on it, and moves the results back
 * into the whole picture's coordinates.
 */
#include "ai/click_reach.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/screen_text.hpp"

namespace pv::ai {

// Example: on 1920x1080, a click at (10.5, 500.2) gives left clamp(10-150)=0, top 500-150=350,
// right 11+150+400=561, bottom 501+150+40=691, so {0, 350, 561, 341}; a NaN or infinite coordinate
// gives the empty rectangle.
TextRect click_reach_rect(std::uint32_t width, std::uint32_t height, double x, double y, const ClickReach& r) {
    if (!std::isfinite(x) || !std::isfinite(y)) return {};
    const double w = width, h = height;
    const double left = std::clamp(std::floor(x) - r.reach, 0.0, w);
    const double top = std::clamp(std::floor(y) - r.reach, 0.0, h);
    const double right = std::clamp(std::ceil(x) + r.reach + r.run_right, 0.0, w);
    const double bottom = std::clamp(std::ceil(y) + r.reach + r.run_down, 0.0, h);
    // A click far outside, such as x=3000 on a 1920-wide picture, clamps both left and right to
    // 1920 and ends here.
    if (right <= left || bottom <= top) return {};
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::uint32_t>(right - left),
            static_cast<std::uint32_t>(bottom - top)};
}

Result<std::vector<RecognizedText>> recognize_near_click(OcrEngine& engine, const platform::RgbaImage& picture,
                                                         double x, double y, const ClickReach& r) {
    // Checked before cutting, because the copy below reads width x height x 4 bytes from the
    // picture.
    if (!platform::holds_its_pixels(picture))
        return make_error("the picture holds fewer pixels than its size says");
    const TextRect part = click_reach_rect(picture.width, picture.height, x, y, r);
    if (part.width == 0 || part.height == 0) return std::vector<RecognizedText>{};
    platform::RgbaImage cut;
    cut.width = part.width;
    cut.height = part.height;
    cut.pixels.resize(std::size_t{part.width} * part.height * 4);
    const std::size_t row = std::size_t{part.width} * 4;
    const auto left = static_cast<std::size_t>(part.left), top = static_cast<std::size_t>(part.top);
    for (std::uint32_t j = 0; j < part.height; ++j)
        std::memcpy(cut.pixels.data() + j * row, picture.pixels.data() + ((top + j) * picture.width + left) * 4, row);
    auto results = engine.recognize(cut);
    if (!results) return results;
    // The engine saw the cut at origin 0,0, so its results move by the cut's corner.
    shift_results(*results, part.left, part.top);
    return results;
}

}  // namespace pv::ai
