#include "recording/frame_image.hpp"

#include <turbojpeg.h>

#include <memory>

#include "recording/triangle_resize.hpp"

namespace pv::recording {

namespace {
struct TjDeleter {
    void operator()(void* h) const {
        if (h) tjDestroy(h);
    }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

std::string tj_error(tjhandle h) {
    const char* e = tjGetErrorStr2(h);
    return e ? e : "JPEG error";
}

// One compressor per thread: creating it costs more than encoding a small frame's tables.
tjhandle thread_compressor() {
    thread_local TjHandle handle(tjInitCompress());
    return handle.get();
}
}  // namespace

RgbImage rgba_to_rgb(const platform::RgbaImage& image) {
    RgbImage out;
    out.width = image.width;
    out.height = image.height;
    std::size_t n = static_cast<std::size_t>(image.width) * image.height;
    out.pixels.resize(n * 3);
    const std::uint8_t* s = image.pixels.data();
    std::uint8_t* d = out.pixels.data();
    for (std::size_t i = 0; i < n; ++i, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
    return out;
}

Result<RgbImage> resize_rgb(const RgbImage& image, std::uint32_t width, std::uint32_t height) {
    constexpr std::uint32_t kMaxSide = 1u << 20;
    if (image.width == 0 || image.height == 0 || width == 0 || height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide || width > kMaxSide || height > kMaxSide)
        return Error{"Image resize failed"};
    if (image.pixels.size() < static_cast<std::size_t>(image.width) * image.height * 3)
        return Error{"Image buffer failed"};
    RgbImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    triangle_resize_to_rgb(image.pixels.data(), image.width, image.height, 3, out.pixels.data(), width, height);
    return out;
}

Result<std::string> encode_jpeg(const RgbImage& image, int quality) {
    tjhandle h = thread_compressor();
    if (!h) return Error{"JPEG encoder could not be created"};
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(h, image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.width * 3),
                         static_cast<int>(image.height), TJPF_RGB, &buf, &size, TJSAMP_420, quality,
                         TJFLAG_FASTDCT);
    if (rc != 0) {
        std::string err = tj_error(h);
        if (buf) tjFree(buf);
        return Error{err};
    }
    std::string out(reinterpret_cast<const char*>(buf), size);
    tjFree(buf);
    return out;
}

Result<RgbImage> decode_jpeg(std::string_view bytes) {
    TjHandle h(tjInitDecompress());
    if (!h) return Error{"JPEG decoder could not be created"};
    int w = 0, ht = 0, sub = 0, cs = 0;
    auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    if (tjDecompressHeader3(h.get(), src, bytes.size(), &w, &ht, &sub, &cs) != 0) return Error{tj_error(h.get())};
    if (w <= 0 || ht <= 0) return Error{"JPEG has no pixels"};
    RgbImage out;
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(ht);
    out.pixels.resize(static_cast<std::size_t>(w) * ht * 3);
    if (tjDecompress2(h.get(), src, bytes.size(), out.pixels.data(), w, w * 3, ht, TJPF_RGB, 0) != 0)
        return Error{tj_error(h.get())};
    return out;
}

Result<RgbImage> resize_rgba_to_rgb(const platform::RgbaImage& image, std::uint32_t width, std::uint32_t height) {
    constexpr std::uint32_t kMaxSide = 1u << 20;
    if (image.width == 0 || image.height == 0 || width == 0 || height == 0 || image.width > kMaxSide ||
        image.height > kMaxSide || width > kMaxSide || height > kMaxSide)
        return Error{"Image resize failed"};
    if (image.pixels.size() < static_cast<std::size_t>(image.width) * image.height * 4)
        return Error{"Image buffer failed"};
    RgbImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    // Straight from RGBA: the alpha bytes are skipped while resampling.
    triangle_resize_to_rgb(image.pixels.data(), image.width, image.height, 4, out.pixels.data(), width, height);
    return out;
}

Result<std::string> make_frame_jpeg(const platform::RgbaImage& grab) {
    auto resized = resize_rgba_to_rgb(grab, kFrameWidth, kFrameHeight);
    if (!resized) return Error{resized.error()};
    return encode_jpeg(*resized, kFrameQuality);
}

}  // namespace pv::recording
