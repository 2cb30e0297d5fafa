#pragma once
// The screens of the desktop and a grab of one of them as 8-bit RGBA pixels.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace pv::platform {

struct ScreenInfo {
    std::string name;
    std::int32_t x = 0;  // origin in desktop (root) pixels
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool primary = false;
};

// The first screen first, the others after it in their listed order. The first screen is the
// one at (0, 0) when there is one (its pictures' pixels are desktop pixels), else the primary,
// else the first listed.
void put_first_screen_first(std::vector<ScreenInfo>& screens);

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, 4 bytes per pixel: R, G, B, A
};

// Whether the buffer holds all width x height x 4 bytes (the product cannot wrap). A capture
// sizes its own buffer; this guards whatever else hands a picture in.
inline bool holds_its_pixels(const RgbaImage& image) {
    return image.pixels.size() / 4 >= std::uint64_t{image.width} * image.height;
}

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // The screens, the first screen (put_first_screen_first) first: frames and text recognition
    // read that one.
    virtual Result<std::vector<ScreenInfo>> screens() = 0;
    // The screen at full resolution. Any rectangle of the desktop may be asked for; the part
    // inside the desktop is grabbed.
    virtual Result<RgbaImage> grab(const ScreenInfo& screen) = 0;
    // The whole desktop (the root window) as one rectangle, at (0, 0).
    virtual Result<ScreenInfo> desktop() { return Error{"the desktop size is not known"}; }
};

// The stand-in for a desktop that has none: it answers as the interface says of a missing one.
std::shared_ptr<ScreenCapture> no_screen_capture();

}  // namespace pv::platform
