#pragma once
// The recogniser reads dark text on light ground; light text on a dark window reads as nothing.
// Each region of dark ground (a dark window, a dark button on a light one) is negated together
// with the text it holds, so that text turns dark on light. The regions are found from the
// picture itself, so a button reads the same wherever it lies.
#include <cstddef>
#include <cstdint>

#include "platform/screen_capture.hpp"

namespace pv::ai {

// Brightness (0..255) below which a pixel is dark.
inline constexpr int kDarkGround = 100;
// A ground holds a solid square of this side: text strokes, even bold titles', are thinner.
inline constexpr std::uint32_t kGroundSquare = 6;

// Negates the colour of each dark-ground region and of everything inside it, in place; answers
// how many regions it negated.
std::size_t lighten_dark_ground(platform::RgbaImage& image);

}  // namespace pv::ai
