#pragma once
// Turning a screen grab into a frame file: alpha dropped, resized to 1280 x 720 with the
// triangle filter (aspect not kept), JPEG at quality 75.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "platform/screen_capture.hpp"

namespace pv::recording {

inline constexpr std::uint32_t kFrameWidth = 1280;
inline constexpr std::uint32_t kFrameHeight = 720;
inline constexpr int kFrameQuality = 75;

struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // 3 bytes per pixel, rows top to bottom
};

// The caller has checked that the buffer holds width x height x 4 bytes.
RgbImage rgba_to_rgb(const platform::RgbaImage& image);
// Separable triangle filter, support 1 x max(1, source / target) on each axis.
Result<RgbImage> resize_rgb(const RgbImage& image, std::uint32_t width, std::uint32_t height);
// The same from RGBA, dropping alpha on the way.
Result<RgbImage> resize_rgba_to_rgb(const platform::RgbaImage& image, std::uint32_t width, std::uint32_t height);
Result<std::string> encode_jpeg(const RgbImage& image, int quality);
// From the planes of a 4:2:0 image of even sizes: Y of width x height, Cb and Cr of half that
// on each axis (as triangle_resize_to_yuv420 makes them).
Result<std::string> encode_jpeg_yuv420(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                                       std::uint32_t width, std::uint32_t height, int quality);
// The largest picture a reader decodes. A JPEG header can claim 65500 x 65500 in a few bytes;
// the size is checked against this before any pixel buffer exists.
struct PictureBound {
    std::uint32_t max_width = 16384;
    std::uint32_t max_height = 16384;
    std::size_t max_pixels = std::size_t{64} << 20;  // 256 MiB as RGBA
};
// What a stored frame or crop of a session can be: never larger than the captured screen (or
// the frame size, when the screen is smaller) with room for scaled screens; the fixed bound
// when the screen's size is not known (0).
PictureBound picture_bound_for_screen(std::uint32_t screen_width, std::uint32_t screen_height);
// The width and height a JPEG header gives, refused when they exceed the bound.
struct PictureSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
Result<PictureSize> check_jpeg_header(std::string_view bytes, const PictureBound& bound);

// Decoding, for readers of stored frames; the header is checked against the bound first.
Result<RgbImage> decode_jpeg(std::string_view bytes, const PictureBound& bound = {});
// The same with an opaque alpha byte per pixel, as the text-recognition engine reads pictures.
Result<platform::RgbaImage> decode_jpeg_rgba(std::string_view bytes, const PictureBound& bound = {});

// The JPEG bytes of a frame made of the grab.
Result<std::string> make_frame_jpeg(const platform::RgbaImage& grab);

}  // namespace pv::recording
