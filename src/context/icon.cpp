#include "context/icon.hpp"

namespace pv::context {

namespace {

// A red recording dot in a dark ring, on a transparent ground, edges softened by coverage.
IconPixels draw_icon() {
    IconPixels px{};
    constexpr int kSamples = 4;
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            int ring = 0, dot = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    double fx = x + (sx + 0.5) / kSamples - 8.0;
                    double fy = y + (sy + 0.5) / kSamples - 8.0;
                    double d2 = fx * fx + fy * fy;
                    if (d2 <= 4.5 * 4.5) ++dot;
                    else if (d2 <= 7.5 * 7.5) ++ring;
                }
            }
            const int all = kSamples * kSamples;
            std::uint8_t* p = &px[(y * kIconSize + x) * 4];
            int alpha = (ring + dot) * 255 / all;
            if (alpha == 0) continue;
            // Mix of the two colours by coverage: ring #26282e, dot #e5484d.
            int n = ring + dot;
            p[0] = static_cast<std::uint8_t>((ring * 0x26 + dot * 0xe5) / n);
            p[1] = static_cast<std::uint8_t>((ring * 0x28 + dot * 0x48) / n);
            p[2] = static_cast<std::uint8_t>((ring * 0x2e + dot * 0x4d) / n);
            p[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return px;
}

}  // namespace

const IconPixels& default_icon() {
    static const IconPixels icon = draw_icon();
    return icon;
}

}  // namespace pv::context
