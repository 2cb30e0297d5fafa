#pragma once
// The recogniser reads dark text on light ground; light text on a dark window reads as nothing.
// Each tile of the picture whose ground is dark is negated, so every text it holds turns dark on
// light, whatever the rest of the screen looks like.
#include <cstddef>

#include "platform/screen_capture.hpp"

namespace pv::ai {

inline constexpr std::uint32_t kGroundTile = 32;
// A tile whose median brightness (0..255) is below this has dark ground.
inline constexpr int kDarkGround = 100;

// Negates the colour of each dark-ground tile in place; answers how many tiles it negated.
std::size_t lighten_dark_ground(platform::RgbaImage& image, std::uint32_t tile = kGroundTile);

}  // namespace pv::ai
