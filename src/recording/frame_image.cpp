#include "recording/frame_image.hpp"

#include <turbojpeg.h>

#include <algorithm>
#include <climits>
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

struct TjBuffer {
    unsigned char* data = nullptr;
    unsigned long capacity = 0;
    ~TjBuffer() {
        if (data) tjFree(data);
    }
};

// The worst-case output buffer, kept per thread for the next frame of the same size.
Result<TjBuffer*> thread_buffer(std::uint32_t width, std::uint32_t height) {
    thread_local TjBuffer buf;
    const unsigned long need = tjBufSize(static_cast<int>(width), static_cast<int>(height), TJSAMP_420);
    if (need == static_cast<unsigned long>(-1) || need > static_cast<unsigned long>(INT_MAX))
        return Error{"JPEG size out of range"};
    if (buf.capacity < need) {
        if (buf.data) tjFree(buf.data);
        buf.data = tjAlloc(static_cast<int>(need));
        buf.capacity = buf.data ? need : 0;
        if (!buf.data) return Error{"JPEG buffer could not be allocated"};
    }
    return &buf;
}

Result<std::string> encode_rgb(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, int quality) {
    tjhandle h = thread_compressor();
    if (!h) return Error{"JPEG encoder could not be created"};
    auto buf = thread_buffer(width, height);
    if (!buf) return Error{buf.error()};
    unsigned char* out = (*buf)->data;
    unsigned long size = (*buf)->capacity;
    int rc = tjCompress2(h, pixels, static_cast<int>(width), static_cast<int>(width * 3), static_cast<int>(height),
                         TJPF_RGB, &out, &size, TJSAMP_420, quality, TJFLAG_FASTDCT | TJFLAG_NOREALLOC);
    if (rc != 0) return Error{tj_error(h)};
    return std::string(reinterpret_cast<const char*>(out), size);
}

Status check_resize(std::uint32_t sw, std::uint32_t sh, std::size_t have, int channels, std::uint32_t width,
                    std::uint32_t height) {
    constexpr std::uint32_t kMaxSide = 1u << 20;
    if (sw == 0 || sh == 0 || width == 0 || height == 0 || sw > kMaxSide || sh > kMaxSide || width > kMaxSide ||
        height > kMaxSide)
        return Error{"Image resize failed"};
    if (have < static_cast<std::size_t>(sw) * sh * channels) return Error{"Image buffer failed"};
    return Status::success();
}
}  // namespace

Result<std::string> encode_jpeg_yuv420(const std::uint8_t* y, const std::uint8_t* cb, const std::uint8_t* cr,
                                       std::uint32_t width, std::uint32_t height, int quality) {
    if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0) return Error{"JPEG planes need even sizes"};
    tjhandle h = thread_compressor();
    if (!h) return Error{"JPEG encoder could not be created"};
    auto buf = thread_buffer(width, height);
    if (!buf) return Error{buf.error()};
    unsigned char* out = (*buf)->data;
    unsigned long size = (*buf)->capacity;
    const unsigned char* planes[3] = {y, cb, cr};
    int rc = tjCompressFromYUVPlanes(h, planes, static_cast<int>(width), nullptr, static_cast<int>(height),
                                     TJSAMP_420, &out, &size, quality, TJFLAG_FASTDCT | TJFLAG_NOREALLOC);
    if (rc != 0) return Error{tj_error(h)};
    return std::string(reinterpret_cast<const char*>(out), size);
}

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

namespace {
// Resamples 3- or 4-byte pixels to an RGB image (alpha bytes are skipped while resampling).
Result<RgbImage> resize_to_rgb(const std::uint8_t* pixels, std::size_t size, std::uint32_t src_w,
                               std::uint32_t src_h, int channels, std::uint32_t width, std::uint32_t height) {
    Status ok = check_resize(src_w, src_h, size, channels, width, height);
    if (!ok) return Error{ok.error()};
    RgbImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    triangle_resize_to_rgb(pixels, src_w, src_h, channels, out.pixels.data(), width, height);
    return out;
}
}  // namespace

Result<RgbImage> resize_rgb(const RgbImage& image, std::uint32_t width, std::uint32_t height) {
    return resize_to_rgb(image.pixels.data(), image.pixels.size(), image.width, image.height, 3, width, height);
}

Result<std::string> encode_jpeg(const RgbImage& image, int quality) {
    if (image.pixels.size() < static_cast<std::size_t>(image.width) * image.height * 3)
        return Error{"Image buffer failed"};
    return encode_rgb(image.pixels.data(), image.width, image.height, quality);
}

PictureBound picture_bound_for_screen(std::uint32_t screen_width, std::uint32_t screen_height) {
    PictureBound fixed;
    if (screen_width == 0 || screen_height == 0) return fixed;
    // Twice the side: a grab in device pixels on a screen scaled by 2 still fits.
    auto side = [](std::uint32_t screen, std::uint32_t frame, std::uint32_t cap) {
        std::uint64_t s = std::max<std::uint64_t>(screen, frame) * 2;
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(s, cap));
    };
    PictureBound b;
    b.max_width = side(screen_width, kFrameWidth, fixed.max_width);
    b.max_height = side(screen_height, kFrameHeight, fixed.max_height);
    b.max_pixels = std::min(fixed.max_pixels, static_cast<std::size_t>(b.max_width) * b.max_height);
    return b;
}

namespace {
Result<PictureSize> header_size(tjhandle h, std::string_view bytes, const PictureBound& bound) {
    int w = 0, ht = 0, sub = 0, cs = 0;
    auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    if (tjDecompressHeader3(h, src, static_cast<unsigned long>(bytes.size()), &w, &ht, &sub, &cs) != 0)
        return Error{tj_error(h)};
    if (w <= 0 || ht <= 0) return Error{"JPEG has no pixels"};
    const auto uw = static_cast<std::uint32_t>(w), uh = static_cast<std::uint32_t>(ht);
    if (uw > bound.max_width || uh > bound.max_height ||
        static_cast<std::size_t>(uw) * uh > bound.max_pixels)
        return Error{"JPEG of " + std::to_string(uw) + " x " + std::to_string(uh) +
                     " is larger than a screen can be"};
    return PictureSize{uw, uh};
}

// Decodes into `pixels` with `channels` bytes a pixel in the TurboJPEG layout `format`.
template <class Image>
Result<Image> decode_jpeg_as(std::string_view bytes, const PictureBound& bound, int channels, int format) {
    TjHandle h(tjInitDecompress());
    if (!h) return Error{"JPEG decoder could not be created"};
    auto size = header_size(h.get(), bytes, bound);
    if (!size) return Error{size.error()};
    const int w = static_cast<int>(size->width), ht = static_cast<int>(size->height);
    Image out;
    out.width = size->width;
    out.height = size->height;
    out.pixels.resize(static_cast<std::size_t>(w) * ht * channels);
    // A progressive file of endless scans would take minutes to decode.
    auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    if (tjDecompress2(h.get(), src, static_cast<unsigned long>(bytes.size()), out.pixels.data(), w, w * channels, ht,
                      format, TJFLAG_LIMITSCANS) != 0)
        return Error{tj_error(h.get())};
    return out;
}
}  // namespace

Result<PictureSize> check_jpeg_header(std::string_view bytes, const PictureBound& bound) {
    TjHandle h(tjInitDecompress());
    if (!h) return Error{"JPEG decoder could not be created"};
    return header_size(h.get(), bytes, bound);
}

Result<RgbImage> decode_jpeg(std::string_view bytes, const PictureBound& bound) {
    return decode_jpeg_as<RgbImage>(bytes, bound, 3, TJPF_RGB);
}

Result<platform::RgbaImage> decode_jpeg_rgba(std::string_view bytes, const PictureBound& bound) {
    return decode_jpeg_as<platform::RgbaImage>(bytes, bound, 4, TJPF_RGBA);
}

Result<RgbImage> resize_rgba_to_rgb(const platform::RgbaImage& image, std::uint32_t width, std::uint32_t height) {
    return resize_to_rgb(image.pixels.data(), image.pixels.size(), image.width, image.height, 4, width, height);
}

Result<std::string> make_frame_jpeg(const platform::RgbaImage& grab) {
    Status ok = check_resize(grab.width, grab.height, grab.pixels.size(), 4, kFrameWidth, kFrameHeight);
    if (!ok) return Error{ok.error()};
    // The frame is resampled straight into the encoder's colour planes (4:2:0), one buffer per
    // thread, reused: the encoder then skips its own conversion of RGB.
    static_assert(kFrameWidth % 2 == 0 && kFrameHeight % 2 == 0);
    constexpr std::size_t kLuma = static_cast<std::size_t>(kFrameWidth) * kFrameHeight, kChroma = kLuma / 4;
    thread_local std::vector<std::uint8_t> planes(kLuma + 2 * kChroma);
    std::uint8_t* y = planes.data();
    triangle_resize_to_yuv420(grab.pixels.data(), grab.width, grab.height, 4, y, y + kLuma, y + kLuma + kChroma,
                              kFrameWidth, kFrameHeight);
    return encode_jpeg_yuv420(y, y + kLuma, y + kLuma + kChroma, kFrameWidth, kFrameHeight, kFrameQuality);
}

}  // namespace pv::recording
