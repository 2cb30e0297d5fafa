#include "ai/text/dark_ground.hpp"

#include <limits>
#include <vector>

namespace pv::ai {

namespace {

int brightness(const std::uint8_t* px) { return (77 * px[0] + 150 * px[1] + 29 * px[2] + 128) >> 8; }

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The picture split into areas of one polarity (dark or light, 4-connected). Each area's
// parent is the area just above (else left of) its first pixel in reading order: the one that
// surrounds it. A glyph's parent is the ground it is drawn on, a glyph's hole the glyph.
struct Areas {
    std::vector<std::uint32_t> of_pixel;
    std::vector<std::uint32_t> parent;
    std::vector<bool> dark;
    std::vector<bool> ground;
};

Areas find_areas(const std::vector<std::uint8_t>& is_dark, std::uint32_t w, std::uint32_t h) {
    Areas a;
    a.of_pixel.assign(is_dark.size(), kNone);
    std::vector<std::uint32_t> stack;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t first = std::size_t{y} * w + x;
            if (a.of_pixel[first] != kNone) continue;
            const auto id = static_cast<std::uint32_t>(a.parent.size());
            a.parent.push_back(y > 0 ? a.of_pixel[first - w] : x > 0 ? a.of_pixel[first - 1] : kNone);
            const std::uint8_t polarity = is_dark[first];
            a.dark.push_back(polarity != 0);
            a.of_pixel[first] = id;
            stack.assign(1, static_cast<std::uint32_t>(first));
            while (!stack.empty()) {
                const std::uint32_t i = stack.back();
                stack.pop_back();
                const std::uint32_t px = i % w, py = i / w;
                auto visit = [&](std::uint32_t j) {
                    if (a.of_pixel[j] == kNone && is_dark[j] == polarity) {
                        a.of_pixel[j] = id;
                        stack.push_back(j);
                    }
                };
                if (px > 0) visit(i - 1);
                if (px + 1 < w) visit(i + 1);
                if (py > 0) visit(i - w);
                if (py + 1 < h) visit(i + w);
            }
        }
    }
    a.ground.assign(a.parent.size(), false);
    return a;
}

// Marks the areas that hold a solid square of kGroundSquare: grounds, not strokes.
void mark_grounds(Areas& a, const std::vector<std::uint8_t>& is_dark, std::uint32_t w, std::uint32_t h) {
    const std::uint32_t k = kGroundSquare;
    if (w < k || h < k) return;
    // Dark pixels in [0, x) x [0, y), per (x, y).
    const std::size_t iw = std::size_t{w} + 1;
    std::vector<std::uint32_t> sum(iw * (std::size_t{h} + 1), 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint32_t row = 0;
        for (std::uint32_t x = 0; x < w; ++x) {
            row += is_dark[std::size_t{y} * w + x];
            sum[(y + 1) * iw + x + 1] = sum[y * iw + x + 1] + row;
        }
    }
    for (std::uint32_t y = 0; y + k <= h; ++y) {
        for (std::uint32_t x = 0; x + k <= w; ++x) {
            const std::uint32_t dark = sum[(y + k) * iw + x + k] - sum[y * iw + x + k] - sum[(y + k) * iw + x] +
                                       sum[y * iw + x];
            if (dark == 0 || dark == k * k) a.ground[a.of_pixel[std::size_t{y} * w + x]] = true;
        }
    }
}

}  // namespace

std::size_t lighten_dark_ground(platform::RgbaImage& image) {
    if (!platform::holds_its_pixels(image) || image.width == 0 || image.height == 0) return 0;
    const std::uint32_t w = image.width, h = image.height;
    const std::size_t n = std::size_t{w} * h;
    std::vector<std::uint8_t> is_dark(n);
    for (std::size_t i = 0; i < n; ++i) is_dark[i] = brightness(image.pixels.data() + i * 4) < kDarkGround;
    Areas areas = find_areas(is_dark, w, h);
    mark_grounds(areas, is_dark, w, h);

    // Each area takes the ground nearest it upwards (itself when it is one); parents come first.
    const std::size_t count = areas.parent.size();
    std::vector<std::uint32_t> ground_of(count, kNone);
    std::vector<bool> negate(count, false);
    std::size_t negated = 0;
    for (std::size_t c = 0; c < count; ++c) {
        const std::uint32_t p = areas.parent[c];
        ground_of[c] = areas.ground[c] ? static_cast<std::uint32_t>(c) : p == kNone ? kNone : ground_of[p];
        negate[c] = ground_of[c] != kNone && areas.dark[ground_of[c]];
        if (areas.ground[c] && areas.dark[c]) ++negated;
    }
    if (negated == 0) return 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!negate[areas.of_pixel[i]]) continue;
        std::uint8_t* px = image.pixels.data() + i * 4;
        px[0] = static_cast<std::uint8_t>(255 - px[0]);
        px[1] = static_cast<std::uint8_t>(255 - px[1]);
        px[2] = static_cast<std::uint8_t>(255 - px[2]);
    }
    return negated;
}

}  // namespace pv::ai
