#pragma once
// Separable resampling with the triangle (linear) kernel, support 1 x max(1, source / target)
// on each axis, edges clamped, aspect not kept. Fixed-point weights (14 bits) so that the
// vertical pass runs over whole rows of bytes and vectorises.
#include <cstdint>
#include <vector>

namespace pv::recording {

// Which passes run: the hand-written AVX2 ones (horizontal, colour planes) wherever the processor
// has AVX2, or the portable ones everywhere (tests compare both on one machine).
enum class ResizePath { best, portable };

// Source rows of `in_channels` bytes per pixel (3 or 4; a fourth is ignored) to RGB.
// Sizes must be at least 1.
void triangle_resize_to_rgb(const std::uint8_t* src, std::uint32_t src_w, std::uint32_t src_h, int in_channels,
                            std::uint8_t* dst, std::uint32_t dst_w, std::uint32_t dst_h,
                            ResizePath path = ResizePath::best);

// The same resampling straight into the planes of a 4:2:0 JPEG, sparing the encoder its own
// colour conversion: Y of dst_w x dst_h, Cb and Cr of dst_w/2 x dst_h/2 (each the mean of a
// 2 x 2 block), full-range BT.601 as JFIF defines it. dst_w and dst_h must be even.
void triangle_resize_to_yuv420(const std::uint8_t* src, std::uint32_t src_w, std::uint32_t src_h, int in_channels,
                               std::uint8_t* y_plane, std::uint8_t* cb_plane, std::uint8_t* cr_plane,
                               std::uint32_t dst_w, std::uint32_t dst_h, ResizePath path = ResizePath::best);

}  // namespace pv::recording
