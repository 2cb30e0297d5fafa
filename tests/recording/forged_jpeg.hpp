#pragma once
// A real small JPEG whose frame header is rewritten to claim another size: a few kilobytes that
// would make a decoder allocate width x height pixels.
#include <cstdint>
#include <string>

#include "recording/frame_image.hpp"

namespace pv::test {

inline std::string forged_jpeg(std::uint16_t width, std::uint16_t height, std::size_t pad_to = 15000) {
    recording::RgbImage img;
    img.width = 64;
    img.height = 48;
    img.pixels.assign(std::size_t{64} * 48 * 3, 90);
    std::string jpeg = recording::encode_jpeg(img, 75).value();
    // The baseline frame header: FF C0, length (2), precision (1), height (2), width (2).
    std::size_t sof = jpeg.find("\xFF\xC0");
    if (sof == std::string::npos || sof + 9 > jpeg.size()) return {};
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xFF);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xFF);
    if (jpeg.size() < pad_to) jpeg.append(pad_to - jpeg.size(), '\0');
    return jpeg;
}

}  // namespace pv::test
