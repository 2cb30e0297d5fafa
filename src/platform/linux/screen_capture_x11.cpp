/*
 * Captures X screens as RGBA images. screens() lists RandR 1.5 monitors or falls back to the root
 * window. grab() clips the requested rectangle to the root window and reads it through a reused
 * MIT-SHM image, or through XGetImage once shared memory fails. convert() then turns the X pixels
 * into RGBA by the fastest path the image's layout allows. Impl holds the display connection,
 * opened on first use, and the shared image; each public call holds mutex_ for its whole run.
 */
#include "platform/linux/screen_capture_x11.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cstring>

#include "platform/linux/x_display.hpp"

namespace pv::platform::linux_impl {

namespace {

// Shift and width of a channel mask, for turning a pixel value into 8 bits.
struct Channel {
    int shift = 0;
    int bits = 0;
    // Counts the zero bits below the mask, then its run of one bits: mask 0xf800 gives shift 11,
    // bits 5. A zero mask leaves both at 0, and that channel reads as 0.
    explicit Channel(unsigned long mask) {
        if (!mask) return;
        while (!(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        while (mask & 1) {
            mask >>= 1;
            ++bits;
        }
    }
    // Wider channels keep their top 8 bits (10-bit 1023 becomes 255); narrower ones are scaled,
    // e.g. with 5 bits, 31 gives 31*255/31 = 255 and 16 gives 4080/31 = 131.
    std::uint8_t of(unsigned long pixel) const {
        if (bits == 0) return 0;
        unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
        if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
        // Spread the few bits over 0..255.
        return static_cast<std::uint8_t>((v * 255u) / ((1ul << bits) - 1));
    }
};

// The usual BGRX layout to RGBA, in place over one row: one swizzle per pixel, written so that
// it vectorises.
__attribute__((optimize("O3"))) void swizzle_bgrx_row_plain(std::uint32_t* __restrict px, std::uint32_t w) {
    // A pixel read as 0x00336699 (bytes 99 66 33 00) becomes 0xff996633, bytes 33 66 99 ff: red
    // and blue trade places and alpha is set opaque.
    for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t p = px[x];
        // R, G, B, A in memory order (little-endian).
        px[x] = ((p >> 16) & 0xffu) | (p & 0xff00u) | ((p & 0xffu) << 16) | 0xff000000u;
    }
}

#if defined(__x86_64__)
// The same with one byte shuffle per eight pixels.
__attribute__((target("avx2"))) void swizzle_bgrx_row_avx2(std::uint32_t* px, std::uint32_t w) {
    // Within each 4-byte pixel, bytes 0 and 2 trade places while 1 and 3 stay; the OR then sets
    // byte 3 to 255. The shuffle works inside each 128-bit half, so the pattern repeats for both.
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                           2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    std::uint32_t x = 0;
    // Eight pixels per step with unaligned loads and stores; the up to seven left over go through
    // the plain loop.
    for (; x + 8 <= w; x += 8) {
        auto* p = reinterpret_cast<__m256i*>(px + x);
        _mm256_storeu_si256(p, _mm256_or_si256(_mm256_shuffle_epi8(_mm256_loadu_si256(p), order), opaque));
    }
    swizzle_bgrx_row_plain(px + x, w - x);
}
#endif

void swizzle_bgrx_row(std::uint32_t* px, std::uint32_t w) {
#if defined(__x86_64__)
    // CPU support is checked once, on the first call.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return swizzle_bgrx_row_avx2(px, w);
#endif
    swizzle_bgrx_row_plain(px, w);
}

// Runs over every pixel of every grab: vectorised even where the build does not optimise.
__attribute__((optimize("O3"))) void convert(XImage* img, RgbaImage& out) {
    const std::uint32_t w = out.width, h = out.height;
    Channel r(img->red_mask), g(img->green_mask), b(img->blue_mask);
    // Host byte order: true when the low byte of 1 is stored first.
    const bool native_le = [] {
        const std::uint16_t one = 1;
        return *reinterpret_cast<const std::uint8_t*>(&one) == 1;
    }();
    // direct32: each pixel is a 32-bit word in host byte order, so it can be read as a uint32_t.
    const bool direct32 = img->bits_per_pixel == 32 && (img->byte_order == LSBFirst) == native_le;
    const std::size_t row_bytes = static_cast<std::size_t>(w) * 4;
    // Taken only for masks 0xff0000, 0xff00 and 0xff on a little-endian host, the layout both
    // swizzles assume.
    if (direct32 && native_le && img->red_mask == 0xff0000 && img->green_mask == 0xff00 && img->blue_mask == 0xff) {
        // Each row copied onto the end of the buffer and swizzled there while it is still in the
        // cache; growing a reserved vector this way also spares zero-filling the whole image.
        out.pixels.clear();
        out.pixels.reserve(row_bytes * h);
        for (std::uint32_t y = 0; y < h; ++y) {
            // Rows lie bytes_per_line apart, which can exceed w*4 through padding; only the w*4
            // bytes of pixels are copied.
            const auto* row = reinterpret_cast<const std::uint8_t*>(img->data) +
                              static_cast<std::size_t>(y) * static_cast<std::size_t>(img->bytes_per_line);
            out.pixels.insert(out.pixels.end(), row, row + row_bytes);
            // With capacity reserved, appending never reallocates, and the row just added begins
            // at y*row_bytes.
            swizzle_bgrx_row(reinterpret_cast<std::uint32_t*>(out.pixels.data() + static_cast<std::size_t>(y) * row_bytes),
                             w);
        }
        return;
    }
    out.pixels.resize(row_bytes * h);
    std::uint8_t* d = out.pixels.data();
    // Other 32-bit layouts with 8-bit channels: each channel is taken by its shift, and the cast
    // keeps its low 8 bits.
    if (direct32 && r.bits == 8 && g.bits == 8 && b.bits == 8) {
        for (std::uint32_t y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(img->data + static_cast<std::size_t>(y) *
                                                                                     img->bytes_per_line);
            for (std::uint32_t x = 0; x < w; ++x, d += 4) {
                std::uint32_t p = row[x];
                d[0] = static_cast<std::uint8_t>(p >> r.shift);
                d[1] = static_cast<std::uint8_t>(p >> g.shift);
                d[2] = static_cast<std::uint8_t>(p >> b.shift);
                d[3] = 255;
            }
        }
        return;
    }
    // Any other depth or byte order goes through XGetPixel and Channel scaling, one call per
    // pixel.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x, d += 4) {
            unsigned long p = XGetPixel(img, static_cast<int>(x), static_cast<int>(y));
            d[0] = r.of(p);
            d[1] = g.of(p);
            d[2] = b.of(p);
            d[3] = 255;
        }
}

}  // namespace

// State kept between calls; shm_w and shm_h are the size shm_image was made for.
struct X11ScreenCapture::Impl {
    Display* dpy = nullptr;
    bool use_shm = true;
    // True only when use_shm is set and the server offers MIT-SHM; grab clears it for good after a
    // refused read.
    bool shm_works = false;
    XShmSegmentInfo shm{};
    XImage* shm_image = nullptr;
    int shm_w = 0, shm_h = 0;

    ~Impl() {
        drop_shm();
        close_x_display(dpy);
    }

    bool connect() {
        // Opened on first use and kept; a failed open leaves dpy null, so the next call tries
        // again.
        if (dpy) return true;
        dpy = open_x_display();
        if (!dpy) return false;
        shm_works = use_shm && XShmQueryExtension(dpy);
        return true;
    }

    void drop_shm() {
        if (!shm_image) return;
        // The server detaches first, then the XImage is freed, then our own mapping goes; a null
        // shm_image makes prepare_shm build anew, whatever shm_w and shm_h hold.
        XShmDetach(dpy, &shm);
        XDestroyImage(shm_image);  // frees the XImage only: data belongs to the segment
        shmdt(shm.shmaddr);
        shm_image = nullptr;
    }

    // A shared image of the size, made once and kept while the size stays.
    bool prepare_shm(int w, int h) {
        // Same size: reuse. A new size drops the old segment before making another.
        if (shm_image && shm_w == w && shm_h == h) return true;
        drop_shm();
        int scr = DefaultScreen(dpy);
        shm_image = XShmCreateImage(dpy, DefaultVisual(dpy, scr), static_cast<unsigned>(DefaultDepth(dpy, scr)),
                                    ZPixmap, nullptr, &shm, static_cast<unsigned>(w), static_cast<unsigned>(h));
        if (!shm_image) return false;
        // Sized as bytes_per_line times rows, readable and writable by this user only.
        shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(shm_image->bytes_per_line) * h, IPC_CREAT | 0600);
        if (shm.shmid < 0) {
            XDestroyImage(shm_image);
            shm_image = nullptr;
            return false;
        }
        shm.shmaddr = shm_image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
        // Marked for removal at once: it goes away with the last detach, even if we crash.
        shmctl(shm.shmid, IPC_RMID, nullptr);
        // shmat reports failure as (void*)-1, not null; data is cleared first so XDestroyImage
        // does not try to free it.
        if (shm.shmaddr == reinterpret_cast<char*>(-1)) {
            shm_image->data = nullptr;
            XDestroyImage(shm_image);
            shm_image = nullptr;
            return false;
        }
        shm.readOnly = False;
        // The trap reports whether the server raised an error for the attach.
        XErrorTrap trap(dpy);
        XShmAttach(dpy, &shm);
        if (!trap.ok()) {
            // Detached locally after a refused attach; already marked for removal, the segment
            // then goes away.
            shmdt(shm.shmaddr);
            shm_image->data = nullptr;
            XDestroyImage(shm_image);
            shm_image = nullptr;
            return false;
        }
        shm_w = w;
        shm_h = h;
        return true;
    }
};

X11ScreenCapture::X11ScreenCapture(bool use_shm) : impl_(std::make_unique<Impl>()) { impl_->use_shm = use_shm; }

X11ScreenCapture::~X11ScreenCapture() = default;

Result<std::vector<ScreenInfo>> X11ScreenCapture::screens() {
    std::lock_guard<std::mutex> g(mutex_);
    Impl& s = *impl_;
    if (!s.connect()) return Error{"cannot open the X display"};
    Window root = DefaultRootWindow(s.dpy);
    std::vector<ScreenInfo> list;
    int ev = 0, er = 0, major = 0, minor = 0;
    // RandR monitors need version 1.5 or later; older servers fall back to the root window below.
    if (XRRQueryExtension(s.dpy, &ev, &er) && XRRQueryVersion(s.dpy, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        XErrorTrap trap(s.dpy);
        int n = 0;
        // True asks for the active monitors only.
        XRRMonitorInfo* mons = XRRGetMonitors(s.dpy, root, True, &n);
        if (trap.ok() && mons) {
            for (int i = 0; i < n; ++i) {
                // Monitors of zero width or height are skipped.
                if (mons[i].width <= 0 || mons[i].height <= 0) continue;
                ScreenInfo info;
                // Monitor names are atoms; a monitor without one keeps an empty name.
                if (char* name = mons[i].name ? XGetAtomName(s.dpy, mons[i].name) : nullptr) {
                    info.name = name;
                    XFree(name);
                }
                info.x = mons[i].x;
                info.y = mons[i].y;
                info.width = static_cast<std::uint32_t>(mons[i].width);
                info.height = static_cast<std::uint32_t>(mons[i].height);
                info.primary = mons[i].primary != 0;
                list.push_back(info);
            }
        }
        if (mons) XRRFreeMonitors(mons);
    }
    // No usable monitor: the whole root window becomes one screen at 0,0 named root.
    if (list.empty()) {
        int scr = DefaultScreen(s.dpy);
        ScreenInfo info;
        info.name = "root";
        info.width = static_cast<std::uint32_t>(DisplayWidth(s.dpy, scr));
        info.height = static_cast<std::uint32_t>(DisplayHeight(s.dpy, scr));
        list.push_back(info);
    }
    put_first_screen_first(list);
    return list;
}

// The full root window, named root, whatever monitors it holds.
Result<ScreenInfo> X11ScreenCapture::desktop() {
    std::lock_guard<std::mutex> g(mutex_);
    Impl& s = *impl_;
    if (!s.connect()) return Error{"cannot open the X display"};
    int scr = DefaultScreen(s.dpy);
    ScreenInfo info;
    info.name = "root";
    info.width = static_cast<std::uint32_t>(DisplayWidth(s.dpy, scr));
    info.height = static_cast<std::uint32_t>(DisplayHeight(s.dpy, scr));
    return info;
}

Result<RgbaImage> X11ScreenCapture::grab(const ScreenInfo& screen) {
    std::lock_guard<std::mutex> g(mutex_);
    Impl& s = *impl_;
    if (!s.connect()) return Error{"cannot open the X display"};
    Window root = DefaultRootWindow(s.dpy);
    int scr = DefaultScreen(s.dpy);
    // Keep the rectangle on the root window; a monitor may reach past it while modes change.
    int x = std::max(0, screen.x), y = std::max(0, screen.y);
    // A screen at x 1920 and width 1920 on a 3000-wide root gives w = min(1920, 3000 - 1920) =
    // 1080.
    int w = std::min<long>(static_cast<long>(screen.width), DisplayWidth(s.dpy, scr) - x);
    int h = std::min<long>(static_cast<long>(screen.height), DisplayHeight(s.dpy, scr) - y);
    // Nothing is left after clipping, as for a monitor wholly past the root window's edge.
    if (w <= 0 || h <= 0) return Error{"the screen lies outside the desktop"};
    RgbaImage out;
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(h);
    // Shared memory is tried on each grab while shm_works holds; the segment is reused for grabs
    // of the same size.
    if (s.shm_works && s.prepare_shm(w, h)) {
        XErrorTrap trap(s.dpy);
        Bool got = XShmGetImage(s.dpy, root, s.shm_image, x, y, AllPlanes);
        if (got && trap.ok()) {
            convert(s.shm_image, out);
            return out;
        }
        // Refused once (another host, another IPC namespace): use XGetImage from now on.
        s.drop_shm();
        s.shm_works = false;
    }
    XErrorTrap trap(s.dpy);
    XImage* img = XGetImage(s.dpy, root, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    // On an error any image returned is freed before the error is reported.
    if (!trap.ok() || !img) {
        if (img) XDestroyImage(img);
        return Error{"the screen could not be read"};
    }
    convert(img, out);
    // Freed after convert, which copies the pixels into out.
    XDestroyImage(img);
    return out;
}

}  // namespace pv::platform::linux_impl
