/*
 * Checks the triangle-filter resampler and the frame JPEG code built on it. A double-precision
 * reference filters rows first, then columns, and the fixed-point RGB result must stay within 2
 * levels of it on both the AVX2 and the portable path. The YUV 4:2:0 result must equal that RGB
 * result converted with the JFIF formulas. Saturated colours must keep their chroma at the ends of
 * the range. A full screen made into a frame JPEG must decode close to the resized picture. Forged
 * oversized headers must be refused with the same message by the header check and by the decoder.
 */
#include "recording/triangle_resize.hpp"

#include "recording/frame_image.hpp"

#include "forged_jpeg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pv::test {
namespace {

using recording::check_jpeg_header;
using recording::decode_jpeg;
using recording::kFrameHeight;
using recording::kFrameWidth;
using recording::make_frame_jpeg;
using recording::picture_bound_for_screen;
using recording::PictureBound;
using recording::resize_rgba_to_rgb;
using recording::ResizePath;
using recording::triangle_resize_to_yuv420;

// The triangle kernel in double precision, the definition the fixed-point code must follow:
// centre (i + 0.5) * scale - 0.5, support max(1, scale), edges clamped, weights normalised.
std::vector<double> reference_axis(const std::vector<double>& in, std::size_t dst) {
    // Each output sample is a weighted mean of input samples. Worked for 192 → 128 (scale 1.5,
    // radius 1.5) at i = 0: c = 0.25, and j runs from −1 to 1 with weights 0.1667, 0.8333 and 0.5.
    // Tap −1 is clamped to pixel 0, and the sum is 1.5. When upscaling, scale < 1 keeps the radius
    // at 1, which gives linear interpolation between neighbours.
    const std::size_t src = in.size();
    const double scale = static_cast<double>(src) / dst, radius = std::max(1.0, scale);
    std::vector<double> out(dst);
    for (std::size_t i = 0; i < dst; ++i) {
        double c = (i + 0.5) * scale - 0.5, sum = 0, acc = 0;
        for (long j = static_cast<long>(std::ceil(c - radius)); j <= static_cast<long>(std::floor(c + radius)); ++j) {
            double w = 1 - std::fabs((j - c) / radius);
            // Taps at exactly the support edge get weight 0 and would add nothing, so they are
            // skipped.
            if (w <= 0) continue;
            // Taps past either edge reuse the edge pixel.
            acc += w * in[static_cast<std::size_t>(std::clamp(j, 0L, static_cast<long>(src) - 1))];
            sum += w;
        }
        // The sum is never zero: with radius at least 1, the integer at or just below c lies less
        // than 1 from c and gets a positive weight.
        out[i] = acc / sum;
    }
    return out;
}

// Extracts channel c from an interleaved image with ch channels and resizes it along x first, then
// along y. It returns a dw × dh plane in row-major order.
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

// The 2-level tolerance allows for rounding in the fixed-point weights and the intermediate
// results.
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
    // Both the AVX2 passes and the portable ones, on the same machine.
    for (ResizePath path : {ResizePath::best, ResizePath::portable}) {
        SCOPED_TRACE(path == ResizePath::best ? "AVX2 where the processor has it" : "portable");
        for (const auto& c : cases) {
            std::vector<std::uint8_t> src(static_cast<std::size_t>(c.sw) * c.sh * c.channels);
            // A fixed-seed linear congruential generator makes the image identical on every run.
            // seed >> 28 keeps the top four bits, which adds noise of 0 to 15.
            unsigned seed = 7;
            for (std::size_t i = 0; i < src.size(); ++i) {
                seed = seed * 1103515245u + 12345u;
                std::size_t px = i / c.channels, x = px % c.sw, y = px / c.sw;
                // Smooth gradients plus some noise, so that shifted or wrong weights show.
                src[i] = static_cast<std::uint8_t>((x * 255 / c.sw + y * 97 / c.sh + (seed >> 28)) % 256);
            }
            // The output always has three channels. For four-channel input only channels 0 to 2
            // are compared, so the fourth never affects the result.
            std::vector<std::uint8_t> dst(static_cast<std::size_t>(c.dw) * c.dh * 3);
            triangle_resize_to_rgb(src.data(), c.sw, c.sh, c.channels, dst.data(), c.dw, c.dh, path);
            double worst = 0;
            for (int ch = 0; ch < 3; ++ch) {
                auto ref = reference(src, c.sw, c.sh, c.channels, ch, c.dw, c.dh);
                for (std::size_t p = 0; p < ref.size(); ++p) worst = std::max(worst, std::fabs(dst[p * 3 + ch] - ref[p]));
            }
            EXPECT_LE(worst, 2.0) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " (" << c.channels << ")";
        }
    }
}

// Channel c adds x × (60 + 70c) / w and y × (200 − 60c) / h. Channel 3 gets a vertical slope of
// only 20. seed >> 29 adds noise of 0 to 7.
std::vector<std::uint8_t> test_image(std::uint32_t w, std::uint32_t h, int channels) {
    std::vector<std::uint8_t> src(static_cast<std::size_t>(w) * h * channels);
    unsigned seed = 11;
    for (std::size_t i = 0; i < src.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        std::size_t px = i / channels, x = px % w, y = px / w, c = i % channels;
        // Each channel its own gradient, so that mixed-up channels or planes show.
        src[i] = static_cast<std::uint8_t>((x * (60 + 70 * c) / w + y * (200 - 60 * c) / h + (seed >> 29)) % 256);
    }
    return src;
}

// The planes of the JPEG path must be the RGB result in the JFIF colour space: Y per pixel,
// Cb and Cr of each 2 x 2 block's mean.
TEST(TriangleResize, ColourPlanesMatchTheRgbResult) {
    struct Case {
        std::uint32_t sw, sh, dw, dh;
        int channels;
    };
    const Case cases[] = {
        {192, 108, 128, 72, 4}, {101, 77, 130, 72, 4}, {300, 10, 6, 10, 4}, {2, 2, 6, 4, 4}, {37, 23, 16, 10, 3},
    };
    // Both the AVX2 passes and the portable ones, on the same machine.
    for (ResizePath path : {ResizePath::best, ResizePath::portable}) {
        SCOPED_TRACE(path == ResizePath::best ? "AVX2 where the processor has it" : "portable");
        for (const auto& c : cases) {
            auto src = test_image(c.sw, c.sh, c.channels);
            std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.dw) * c.dh * 3);
            triangle_resize_to_rgb(src.data(), c.sw, c.sh, c.channels, rgb.data(), c.dw, c.dh, path);
            // Chroma planes are half size each way, rounded down. For 130 x 72 they are 65 x 36.
            const std::size_t cw = c.dw / 2, ch = c.dh / 2;
            std::vector<std::uint8_t> y(static_cast<std::size_t>(c.dw) * c.dh), cb(cw * ch), cr(cw * ch);
            triangle_resize_to_yuv420(src.data(), c.sw, c.sh, c.channels, y.data(), cb.data(), cr.data(), c.dw, c.dh, path);
            double worst_y = 0, worst_c = 0;
            for (std::size_t i = 0; i < y.size(); ++i) {
                const std::uint8_t* p = &rgb[i * 3];
                // Luma is checked against full-range JFIF Y of the RGB pixel, to within 1 level.
                worst_y = std::max(worst_y, std::fabs(y[i] - (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2])));
            }
            for (std::size_t by = 0; by < ch; ++by)
                for (std::size_t bx = 0; bx < cw; ++bx) {
                    double r = 0, g = 0, b = 0;
                    for (std::size_t k = 0; k < 4; ++k) {
                        // k / 2 picks the row and k % 2 the column, so the four k values cover the
                        // 2 x 2 block.
                        const std::uint8_t* p = &rgb[((2 * by + k / 2) * c.dw + 2 * bx + k % 2) * 3];
                        r += p[0] / 4.0;
                        g += p[1] / 4.0;
                        b += p[2] / 4.0;
                    }
                    const std::size_t i = by * cw + bx;
                    worst_c = std::max(worst_c, std::fabs(cb[i] - (128 - 0.168736 * r - 0.331264 * g + 0.5 * b)));
                    worst_c = std::max(worst_c, std::fabs(cr[i] - (128 + 0.5 * r - 0.418688 * g - 0.081312 * b)));
                }
            EXPECT_LE(worst_y, 1.0) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " (" << c.channels << ")";
            EXPECT_LE(worst_c, 1.0) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " (" << c.channels << ")";
        }
    }
}

// Pure blue and pure red chroma sit at the ends of the range: no wrap past 255.
TEST(TriangleResize, ExtremeColoursKeepTheirChroma) {
    // Colours are packed as 0xRRGGBB. Pure blue gives an exact Cb of 128 + 127.5 = 255.5, and pure
    // red gives the same Cr. Both must land within 1 level, so at 255, without wrapping. White and
    // black must give 128.
    for (std::uint32_t colour : {0x0000ffu, 0xff0000u, 0xffffffu, 0u}) {
        // 20 columns: sixteen a step where AVX2 runs, then the last four one by one.
        std::vector<std::uint8_t> src(40 * 8 * 4);
        // The alpha bytes stay 0, yet the expected colours are the full ones, so alpha does not
        // scale the colour.
        for (std::size_t i = 0; i < 40 * 8; ++i) {
            src[i * 4] = static_cast<std::uint8_t>(colour >> 16);
            src[i * 4 + 1] = static_cast<std::uint8_t>(colour >> 8);
            src[i * 4 + 2] = static_cast<std::uint8_t>(colour);
        }
        std::vector<std::uint8_t> y(20 * 4), cb(10 * 2), cr(10 * 2);
        // 40 x 8 to 20 x 4 halves each axis, using the default path argument.
        triangle_resize_to_yuv420(src.data(), 40, 8, 4, y.data(), cb.data(), cr.data(), 20, 4);
        const double r = colour >> 16, g = (colour >> 8) & 255, b = colour & 255;
        // Chroma indices 0 and 9, and luma indices 0 and 19, are the first and last samples of the
        // first row. The last of these come from the one-by-one tail.
        for (std::size_t i : {std::size_t{0}, std::size_t{9}}) {
            EXPECT_NEAR(cb[i], 128 - 0.168736 * r - 0.331264 * g + 0.5 * b, 1.0) << std::hex << colour << " " << i;
            EXPECT_NEAR(cr[i], 128 + 0.5 * r - 0.418688 * g - 0.081312 * b, 1.0) << std::hex << colour << " " << i;
        }
        for (std::size_t i : {std::size_t{0}, std::size_t{19}})
            EXPECT_NEAR(y[i], 0.299 * r + 0.587 * g + 0.114 * b, 1.0) << std::hex << colour << " " << i;
    }
}

// The frame file decodes to the resampled screen: planes in their places, colours kept.
TEST(FrameJpeg, DecodesToTheResizedScreen) {
    // make_frame_jpeg resizes the 1920 x 1080 grab to kFrameWidth x kFrameHeight and encodes it.
    // The decoded pixels are compared with resize_rgba_to_rgb of the same grab.
    platform::RgbaImage grab;
    grab.width = 1920;
    grab.height = 1080;
    grab.pixels = test_image(1920, 1080, 4);
    auto jpeg = make_frame_jpeg(grab);
    ASSERT_TRUE(jpeg) << jpeg.error();
    auto decoded = decode_jpeg(*jpeg);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->width, kFrameWidth);
    ASSERT_EQ(decoded->height, kFrameHeight);
    auto expected = resize_rgba_to_rgb(grab, kFrameWidth, kFrameHeight);
    ASSERT_TRUE(expected);
    double diff[3] = {};
    for (std::size_t i = 0; i < decoded->pixels.size(); ++i)
        diff[i % 3] += std::fabs(decoded->pixels[i] - static_cast<double>(expected->pixels[i]));
    // The summed differences divided by the pixel count give each channel's mean error. A limit of
    // 3 levels allows for JPEG loss and chroma subsampling.
    for (int c = 0; c < 3; ++c) EXPECT_LT(diff[c] / (kFrameWidth * kFrameHeight), 3.0) << "channel " << c;
}

// A header is checked before any pixel buffer exists: against the fixed bound, or against the
// captured screen (with room for scaled screens) when its size is known.
TEST(FrameJpeg, AHeaderLargerThanAScreenIsRefusedBeforeDecoding) {
    // With no screen size, 16384 x 16385 is refused, and so is 16384 x 16384. On an 800 x 600
    // screen, 2561 wide or 1441 high is refused. On 1920 x 1080, 3840 wide passes and 3841 is
    // refused.
    struct Case {
        std::uint16_t width, height;
        std::uint32_t screen_width, screen_height;  // 0: not known
        bool decodes;
    };
    for (const Case& c : {Case{64, 48, 0, 0, true}, Case{20000, 20000, 0, 0, false},
                          Case{65500, 65500, 0, 0, false}, Case{16384, 16385, 0, 0, false},
                          Case{16384, 16384, 0, 0, false},  // 1 GiB of RGBA: over the pixel bound
                          Case{64, 48, 800, 600, true}, Case{2561, 48, 800, 600, false},
                          Case{64, 1441, 800, 600, false}, Case{3840, 48, 1920, 1080, true},
                          Case{3841, 48, 1920, 1080, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " +
                     std::to_string(c.screen_width) + "x" + std::to_string(c.screen_height));
        std::string jpeg = forged_jpeg(c.width, c.height, 0);
        ASSERT_FALSE(jpeg.empty());
        PictureBound bound = picture_bound_for_screen(c.screen_width, c.screen_height);
        auto header = check_jpeg_header(jpeg, bound);
        // The asserted result stops the case at once, so header fields and the error text are
        // never read from a result of the wrong kind.
        ASSERT_EQ(header.ok(), c.decodes);
        if (header.ok()) {
            EXPECT_EQ(header->width, c.width);
            EXPECT_EQ(header->height, c.height);
        } else {
            // The message names the refused size, as in "JPEG of 20000 x 20000 is larger than a
            // screen can be".
            EXPECT_EQ(header.error(), "JPEG of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                          " is larger than a screen can be");
        }
        // A refused header must give the decoder exactly the header check's message.
        auto decoded = decode_jpeg_rgba(jpeg, bound);
        if (!c.decodes) {
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.error(), header.error());
        } else if (c.width == 64 && c.height == 48) {  // the one that is not forged
            ASSERT_TRUE(decoded.ok()) << decoded.error();
            EXPECT_EQ(decoded->pixels.size(), std::size_t{64} * 48 * 4);
        }
    }
    // An empty input and a three-byte input are both refused under a default bound.
    EXPECT_FALSE(check_jpeg_header("", {}).ok());
    EXPECT_FALSE(check_jpeg_header("\xFF\xD8\xFF", {}).ok());
}

}  // namespace
}  // namespace pv::test
