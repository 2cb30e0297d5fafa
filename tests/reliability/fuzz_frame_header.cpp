// The frame reader's header check: any bytes, against the bound of a screen whose size comes
// from the input. A header that passes gives a size within the bound, and decoding gives
// exactly that size or an error; one that fails decodes to the same error, before any pixels.
#include <string>

#include "fuzz_check.hpp"
#include "recording/frame_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = pv::test::fuzz_text(data, size);
    std::uint32_t screen_w = 0, screen_h = 0;
    if (size >= 4 && data[0] == 'S') {  // "S" + two bytes: a known screen, else the fixed bound
        screen_w = 1u + data[1] * 16u;
        screen_h = 1u + data[2] * 16u;
        text.remove_prefix(3);
    }
    const auto bound = pv::recording::picture_bound_for_screen(screen_w, screen_h);
    FUZZ_CHECK(bound.max_width <= 16384 && bound.max_height <= 16384);
    auto header = pv::recording::check_jpeg_header(text, bound);
    if (header) {
        FUZZ_CHECK(header->width > 0 && header->width <= bound.max_width);
        FUZZ_CHECK(header->height > 0 && header->height <= bound.max_height);
        FUZZ_CHECK(std::size_t{header->width} * header->height <= bound.max_pixels);
    }
    // Decoding the largest allowed pictures costs seconds each; the header is what is under test.
    if (header && std::size_t{header->width} * header->height > (std::size_t{1} << 22)) return 0;
    auto picture = pv::recording::decode_jpeg_rgba(text, bound);
    if (!header) {
        FUZZ_CHECK(!picture.ok() && picture.error() == header.error());
    } else if (picture) {
        FUZZ_CHECK(picture->width == header->width && picture->height == header->height);
        FUZZ_CHECK(picture->pixels.size() == std::size_t{picture->width} * picture->height * 4);
    }
    return 0;
}
