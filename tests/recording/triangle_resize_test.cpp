#include "recording/triangle_resize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pv::recording {
namespace {

// The triangle kernel in double precision, the definition the fixed-point code must follow:
// centre (i + 0.5) * scale - 0.5, support max(1, scale), edges clamped, weights normalised.
std::vector<double> reference_axis(const std::vector<double>& in, std::size_t dst) {
    const std::size_t src = in.size();
    const double scale = static_cast<double>(src) / dst, radius = std::max(1.0, scale);
    std::vector<double> out(dst);
    for (std::size_t i = 0; i < dst; ++i) {
        double c = (i + 0.5) * scale - 0.5, sum = 0, acc = 0;
        for (long j = static_cast<long>(std::ceil(c - radius)); j <= static_cast<long>(std::floor(c + radius)); ++j) {
            double w = 1 - std::fabs((j - c) / radius);
            if (w <= 0) continue;
            acc += w * in[static_cast<std::size_t>(std::clamp(j, 0L, static_cast<long>(src) - 1))];
            sum += w;
        }
        out[i] = acc / sum;
    }
    return out;
}

std::vector<double> reference(const std::vector<std::uint8_t>& img, std::size_t w, std::size_t h, int ch, int c,
                              std::size_t dw, std::size_t dh) {
    std::vector<std::vector<double>> rows(h);
    for (std::size_t y = 0; y < h; ++y) {
        std::vector<double> row(w);
        for (std::size_t x = 0; x < w; ++x) row[x] = img[(y * w + x) * ch + c];
        rows[y] = reference_axis(row, dw);
    }
    std::vector<double> out(dw * dh);
    for (std::size_t x = 0; x < dw; ++x) {
        std::vector<double> col(h);
        for (std::size_t y = 0; y < h; ++y) col[y] = rows[y][x];
        auto r = reference_axis(col, dh);
        for (std::size_t y = 0; y < dh; ++y) out[y * dw + x] = r[y];
    }
    return out;
}

TEST(TriangleResize, FollowsTheKernelDownAndUp) {
    struct Case {
        std::uint32_t sw, sh, dw, dh;
        int channels;
    };
    const Case cases[] = {
        {192, 108, 128, 72, 4},  // the usual 1.5 to 1
        {256, 144, 128, 72, 4},  // 2 to 1
        {101, 77, 128, 72, 4},   // up on one axis, down on the other
        {37, 23, 16, 9, 3},
        {5, 3, 40, 30, 3},       // far up
        {1, 1, 4, 3, 4},
        {300, 10, 7, 10, 4},     // one axis untouched
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> src(static_cast<std::size_t>(c.sw) * c.sh * c.channels);
        unsigned seed = 7;
        for (std::size_t i = 0; i < src.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            std::size_t px = i / c.channels, x = px % c.sw, y = px / c.sw;
            // Smooth gradients plus some noise, so that shifted or wrong weights show.
            src[i] = static_cast<std::uint8_t>((x * 255 / c.sw + y * 97 / c.sh + (seed >> 28)) % 256);
        }
        std::vector<std::uint8_t> dst(static_cast<std::size_t>(c.dw) * c.dh * 3);
        triangle_resize_to_rgb(src.data(), c.sw, c.sh, c.channels, dst.data(), c.dw, c.dh);
        double worst = 0;
        for (int ch = 0; ch < 3; ++ch) {
            auto ref = reference(src, c.sw, c.sh, c.channels, ch, c.dw, c.dh);
            for (std::size_t p = 0; p < ref.size(); ++p) worst = std::max(worst, std::fabs(dst[p * 3 + ch] - ref[p]));
        }
        EXPECT_LE(worst, 2.0) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " (" << c.channels << ")";
    }
}

}  // namespace
}  // namespace pv::recording
