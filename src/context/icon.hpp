#pragma once
// The default window icon: 16 x 16 RGBA pixels, rows top to bottom.
#include <array>
#include <cstdint>

namespace pv::context {

inline constexpr int kIconSize = 16;
using IconPixels = std::array<std::uint8_t, kIconSize * kIconSize * 4>;

const IconPixels& default_icon();

}  // namespace pv::context
