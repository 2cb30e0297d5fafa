#include "ai/text/dark_ground.hpp"

#include <algorithm>
#include <array>

namespace pv::ai {

namespace {

int brightness(const std::uint8_t* px) { return (77 * px[0] + 150 * px[1] + 29 * px[2] + 128) >> 8; }

}  // namespace

std::size_t lighten_dark_ground(platform::RgbaImage& image, std::uint32_t tile) {
    if (tile == 0 || !platform::holds_its_pixels(image)) return 0;
    const std::size_t stride = std::size_t{image.width} * 4;
    std::size_t negated = 0;
    for (std::uint32_t ty = 0; ty < image.height; ty += tile) {
        const std::uint32_t th = std::min(tile, image.height - ty);
        for (std::uint32_t tx = 0; tx < image.width; tx += tile) {
            const std::uint32_t tw = std::min(tile, image.width - tx);
            // The ground is what most of the tile is: text ink covers well under half of it.
            std::array<std::uint32_t, 256> counts{};
            for (std::uint32_t y = ty; y < ty + th; ++y) {
                const std::uint8_t* px = image.pixels.data() + y * stride + std::size_t{tx} * 4;
                for (std::uint32_t x = 0; x < tw; ++x, px += 4) ++counts[brightness(px)];
            }
            const std::uint32_t half = (tw * th) / 2;
            std::uint32_t seen = 0;
            int median = 0;
            while (median < 255 && seen + counts[median] <= half) seen += counts[median++];
            if (median >= kDarkGround) continue;
            ++negated;
            for (std::uint32_t y = ty; y < ty + th; ++y) {
                std::uint8_t* px = image.pixels.data() + y * stride + std::size_t{tx} * 4;
                for (std::uint32_t x = 0; x < tw; ++x, px += 4) {
                    px[0] = static_cast<std::uint8_t>(255 - px[0]);
                    px[1] = static_cast<std::uint8_t>(255 - px[1]);
                    px[2] = static_cast<std::uint8_t>(255 - px[2]);
                }
            }
        }
    }
    return negated;
}

}  // namespace pv::ai
