#include "recording/triangle_resize.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PV_HAVE_AVX2_PATH 1
#endif

// An AVX2 copy picked at load time. ThreadSanitizer's runtime is not ready when ifunc
// resolvers run, so instrumented builds keep the portable code only.
#if defined(__SANITIZE_THREAD__)
#define PV_AVX2_CLONES
#else
#define PV_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif

namespace pv::recording {

namespace {

constexpr int kBits = 14;
constexpr std::int32_t kOne = 1 << kBits;

// For each target index: the first source index and the weights of the consecutive sources.
struct Taps {
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> count;
    std::vector<std::int32_t> weights;  // `stride` per target index
    std::uint32_t stride = 0;
};

Taps make_taps(std::uint32_t src, std::uint32_t dst, int bits) {
    const std::int32_t one = 1 << bits;
    const double scale = static_cast<double>(src) / dst;
    const double radius = std::max(1.0, scale);
    Taps t;
    t.stride = static_cast<std::uint32_t>(std::ceil(radius * 2)) + 1;
    t.first.resize(dst);
    t.count.resize(dst);
    t.weights.assign(static_cast<std::size_t>(dst) * t.stride, 0);
    std::vector<double> w(t.stride);
    for (std::uint32_t i = 0; i < dst; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        long lo = static_cast<long>(std::ceil(centre - radius));
        long hi = static_cast<long>(std::floor(centre + radius));
        // Clamp at the edges: weights of positions outside fold onto the border pixel.
        long first = std::clamp(lo, 0L, static_cast<long>(src) - 1);
        long last = std::clamp(hi, 0L, static_cast<long>(src) - 1);
        std::uint32_t n = static_cast<std::uint32_t>(last - first + 1);
        n = std::min(n, t.stride);
        std::fill(w.begin(), w.end(), 0.0);
        double sum = 0;
        for (long j = lo; j <= hi; ++j) {
            double v = 1.0 - std::fabs((j - centre) / radius);
            if (v <= 0) continue;
            long k = std::clamp(j, first, first + static_cast<long>(n) - 1) - first;
            w[static_cast<std::size_t>(k)] += v;
            sum += v;
        }
        if (sum <= 0) {  // a target exactly between far sources: take the nearest
            w[0] = 1;
            sum = 1;
        }
        std::int32_t* out = &t.weights[static_cast<std::size_t>(i) * t.stride];
        std::int32_t total = 0;
        std::uint32_t biggest = 0;
        for (std::uint32_t k = 0; k < n; ++k) {
            out[k] = static_cast<std::int32_t>(std::lround(w[k] / sum * one));
            total += out[k];
            if (out[k] > out[biggest]) biggest = k;
        }
        out[biggest] += one - total;  // weights add up to exactly one
        t.first[i] = static_cast<std::uint32_t>(first);
        t.count[i] = n;
    }
    return t;
}

inline std::uint8_t to_byte(std::int32_t acc) {
    acc = (acc + (kOne / 2)) >> kBits;
    return static_cast<std::uint8_t>(std::clamp(acc, 0, 255));
}

template <int C, std::uint32_t T>
void horizontal_fixed(const std::uint8_t* mid, const Taps& ht, std::uint8_t* out, std::uint32_t dst_w) {
    for (std::uint32_t x = 0; x < dst_w; ++x) {
        const std::int32_t* hw = &ht.weights[static_cast<std::size_t>(x) * T];
        const std::uint8_t* p = &mid[static_cast<std::size_t>(ht.first[x]) * C];
        std::int32_t a[C] = {};
        for (std::uint32_t k = 0; k < T; ++k)
            for (int c = 0; c < C; ++c) a[c] += p[k * C + c] * hw[k];
        out[x * 3] = to_byte(a[0]);
        out[x * 3 + 1] = to_byte(a[1]);
        out[x * 3 + 2] = to_byte(a[2]);
    }
}

template <int C>
void horizontal_any(const std::uint8_t* mid, const Taps& ht, std::uint8_t* out, std::uint32_t dst_w) {
    const std::uint32_t taps = ht.stride;
    for (std::uint32_t x = 0; x < dst_w; ++x) {
        const std::int32_t* hw = &ht.weights[static_cast<std::size_t>(x) * taps];
        const std::uint8_t* p = &mid[static_cast<std::size_t>(ht.first[x]) * C];
        std::int32_t a[C] = {};
        for (std::uint32_t k = 0; k < taps; ++k)
            for (int c = 0; c < C; ++c) a[c] += p[k * C + c] * hw[k];
        out[x * 3] = to_byte(a[0]);
        out[x * 3 + 1] = to_byte(a[1]);
        out[x * 3 + 2] = to_byte(a[2]);
    }
}

template <int C>
void horizontal_c(const std::uint8_t* mid, const Taps& ht, std::uint8_t* out, std::uint32_t dst_w) {
    switch (ht.stride) {
        case 3: return horizontal_fixed<C, 3>(mid, ht, out, dst_w);
        case 4: return horizontal_fixed<C, 4>(mid, ht, out, dst_w);
        case 5: return horizontal_fixed<C, 5>(mid, ht, out, dst_w);
        default: return horizontal_any<C>(mid, ht, out, dst_w);
    }
}

#if defined(__SSE2__)
// Four channels, two taps per step: the pixels' channels interleaved as 16-bit pairs, one
// multiply-add with the pair of weights gives each channel's 32-bit partial sum.
struct PairWeights {
    std::vector<std::int16_t> w;  // per target pixel and pair of taps: 8 values (a b a b a b a b)
    std::uint32_t pairs = 0;
};

PairWeights pair_weights(const Taps& ht, std::uint32_t dst_w) {
    PairWeights pw;
    pw.pairs = (ht.stride + 1) / 2;
    pw.w.resize(static_cast<std::size_t>(dst_w) * pw.pairs * 8);
    for (std::uint32_t x = 0; x < dst_w; ++x)
        for (std::uint32_t k = 0; k < pw.pairs; ++k) {
            const std::int32_t* hw = &ht.weights[static_cast<std::size_t>(x) * ht.stride];
            auto a = static_cast<std::int16_t>(hw[2 * k]);
            auto b = static_cast<std::int16_t>(2 * k + 1 < ht.stride ? hw[2 * k + 1] : 0);
            std::int16_t* v = &pw.w[(static_cast<std::size_t>(x) * pw.pairs + k) * 8];
            for (int i = 0; i < 8; i += 2) {
                v[i] = a;
                v[i + 1] = b;
            }
        }
    return pw;
}

// Pixel x of the target from its pairs of taps.
template <std::uint32_t Pairs>
inline std::uint32_t sse2_pixel(const std::uint8_t* p, const std::int16_t* w, std::uint32_t pairs) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    const std::uint32_t n = Pairs ? Pairs : pairs;
    for (std::uint32_t k = 0; k < n; ++k, p += 8, w += 8) {
        __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));  // pixels 2k, 2k+1
        // a0 b0 a1 b1 a2 b2 a3 b3 as bytes, then as 16-bit values.
        __m128i inter = _mm_unpacklo_epi8(two, _mm_srli_si128(two, 4));
        __m128i wk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi8(inter, zero), wk));
    }
    acc = _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(kOne / 2)), kBits);
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(acc, zero), zero);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
}

template <std::uint32_t Pairs>
void horizontal_sse2_c4_n(const std::uint8_t* mid, const Taps& ht, const PairWeights& pw, std::uint8_t* out,
                          std::uint32_t dst_w) {
    if (dst_w == 0) return;
    const std::uint32_t stride = pw.pairs * 8;
    // Four bytes per pixel: the fourth lands on the next pixel's first byte, rewritten next.
    for (std::uint32_t x = 0; x + 1 < dst_w; ++x) {
        std::uint32_t v = sse2_pixel<Pairs>(&mid[static_cast<std::size_t>(ht.first[x]) * 4],
                                            &pw.w[static_cast<std::size_t>(x) * stride], pw.pairs);
        std::memcpy(out + x * 3, &v, 4);
    }
    const std::uint32_t x = dst_w - 1;
    std::uint32_t v = sse2_pixel<Pairs>(&mid[static_cast<std::size_t>(ht.first[x]) * 4],
                                        &pw.w[static_cast<std::size_t>(x) * stride], pw.pairs);
    std::memcpy(out + x * 3, &v, 3);
}

void horizontal_sse2_c4(const std::uint8_t* mid, const Taps& ht, const PairWeights& pw, std::uint8_t* out,
                        std::uint32_t dst_w) {
    switch (pw.pairs) {
        case 1: return horizontal_sse2_c4_n<1>(mid, ht, pw, out, dst_w);
        case 2: return horizontal_sse2_c4_n<2>(mid, ht, pw, out, dst_w);
        case 3: return horizontal_sse2_c4_n<3>(mid, ht, pw, out, dst_w);
        default: return horizontal_sse2_c4_n<0>(mid, ht, pw, out, dst_w);
    }
}
#endif

#if defined(PV_HAVE_AVX2_PATH)
// Four channels, two target pixels per 256-bit register (one per 128-bit lane), four taps per
// 16-byte load: the load's pixels are regrouped as (0,1) and (2,3) channel pairs and widened to
// 16 bits, and a multiply-add with each pair of weights sums two taps of every channel.
struct QuadWeights {
    std::vector<std::int16_t> w;  // per pair of target pixels and group of four taps: 32 values
    std::uint32_t quads = 0;
};

QuadWeights quad_weights(const Taps& ht, std::uint32_t dst_w) {
    QuadWeights qw;
    qw.quads = (ht.stride + 3) / 4;
    const std::uint32_t pairs = dst_w / 2;
    qw.w.assign(static_cast<std::size_t>(pairs) * qw.quads * 32, 0);
    for (std::uint32_t x = 0; x < pairs * 2; ++x) {
        const std::int32_t* hw = &ht.weights[static_cast<std::size_t>(x) * ht.stride];
        auto tap = [&](std::uint32_t k) { return static_cast<std::int16_t>(k < ht.stride ? hw[k] : 0); };
        for (std::uint32_t q = 0; q < qw.quads; ++q) {
            // Taps 0,1 of both pixels (lane 0: pixel x, lane 1: pixel x+1), then taps 2,3.
            std::int16_t* v = &qw.w[((static_cast<std::size_t>(x / 2)) * qw.quads + q) * 32 + (x % 2) * 8];
            for (int i = 0; i < 8; i += 2) {
                v[i] = tap(4 * q);
                v[i + 1] = tap(4 * q + 1);
                v[16 + i] = tap(4 * q + 2);
                v[16 + i + 1] = tap(4 * q + 3);
            }
        }
    }
    return qw;
}

// The rounded, shifted channel sums of target pixels x (lane 0) and x+1 (lane 1).
template <std::uint32_t Quads>
__attribute__((target("avx2"))) inline __m256i avx2_pair(const std::uint8_t* p0, const std::uint8_t* p1,
                                                         const std::int16_t* w, std::uint32_t quads) {
    const __m256i regroup = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,  //
                                             0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i zero = _mm256_setzero_si256();
    __m256i acc = _mm256_set1_epi32(kOne / 2);
    const std::uint32_t n = Quads ? Quads : quads;
    for (std::uint32_t q = 0; q < n; ++q, p0 += 16, p1 += 16, w += 32) {
        __m256i v = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1)), 1);
        v = _mm256_shuffle_epi8(v, regroup);
        __m256i w01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
        __m256i w23 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 16));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_unpacklo_epi8(v, zero), w01));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_unpackhi_epi8(v, zero), w23));
    }
    return _mm256_srai_epi32(acc, kBits);
}

inline std::uint8_t scalar_tap_pixel(const std::uint8_t* p, const std::int32_t* hw, std::uint32_t taps, int c) {
    std::int32_t a = 0;
    for (std::uint32_t k = 0; k < taps; ++k) a += p[k * 4 + c] * hw[k];
    return to_byte(a);
}

// Out: three bytes per pixel (RGB), or four (RGB and a zero) when `Rgbx`.
template <std::uint32_t Quads, bool Rgbx>
__attribute__((target("avx2"))) void horizontal_avx2_c4_n(const std::uint8_t* mid, const Taps& ht,
                                                          const QuadWeights& qw, std::uint8_t* out,
                                                          std::uint32_t dst_w) {
    const std::size_t pair_stride = static_cast<std::size_t>(qw.quads) * 32;
    const std::int16_t* w = qw.w.data();
    const std::uint32_t* first = ht.first.data();
    // RGBA of pixels x, x+2, x+1, x+3 (see the packing below) to RGB(X) of x .. x+3.
    const __m128i order = Rgbx ? _mm_setr_epi8(0, 1, 2, -1, 8, 9, 10, -1, 4, 5, 6, -1, 12, 13, 14, -1)
                               : _mm_setr_epi8(0, 1, 2, 8, 9, 10, 4, 5, 6, 12, 13, 14, -1, -1, -1, -1);
    constexpr std::uint32_t kOut = Rgbx ? 4 : 3;
    std::uint32_t x = 0;
    // Four pixels a step, stored as 16 bytes. RGB: the last four land on the next pixels and
    // are rewritten by them, so the loop stops while at least two pixels follow.
    for (; x + (Rgbx ? 4 : 6) <= dst_w; x += 4, w += 2 * pair_stride) {
        __m256i s01 = avx2_pair<Quads>(mid + std::size_t{first[x]} * 4, mid + std::size_t{first[x + 1]} * 4, w,
                                       qw.quads);
        __m256i s23 = avx2_pair<Quads>(mid + std::size_t{first[x + 2]} * 4, mid + std::size_t{first[x + 3]} * 4,
                                       w + pair_stride, qw.quads);
        // Lane 0: x, x+2; lane 1: x+1, x+3 (as bytes, each lane's low eight).
        __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(s01, s23), _mm256_setzero_si256());
        __m128i four = _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t{x} * kOut), _mm_shuffle_epi8(four, order));
    }
    for (; x < dst_w; ++x) {
        const std::uint8_t* p = &mid[static_cast<std::size_t>(first[x]) * 4];
        const std::int32_t* hw = &ht.weights[static_cast<std::size_t>(x) * ht.stride];
        for (int c = 0; c < 3; ++c) out[x * kOut + c] = scalar_tap_pixel(p, hw, ht.stride, c);
        if (Rgbx) out[x * kOut + 3] = 0;
    }
}

template <bool Rgbx = false>
void horizontal_avx2_c4(const std::uint8_t* mid, const Taps& ht, const QuadWeights& qw, std::uint8_t* out,
                        std::uint32_t dst_w) {
    switch (qw.quads) {
        case 1: return horizontal_avx2_c4_n<1, Rgbx>(mid, ht, qw, out, dst_w);
        case 2: return horizontal_avx2_c4_n<2, Rgbx>(mid, ht, qw, out, dst_w);
        default: return horizontal_avx2_c4_n<0, Rgbx>(mid, ht, qw, out, dst_w);
    }
}

bool cpu_has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

void horizontal(const std::uint8_t* mid, int channels, const Taps& ht, std::uint8_t* out, std::uint32_t dst_w) {
    if (channels == 4)
        horizontal_c<4>(mid, ht, out, dst_w);
    else
        horizontal_c<3>(mid, ht, out, dst_w);
}

// One target row from `taps` consecutive source rows; up to four taps in a single pass.
// Cloned for AVX2 (picked at load time), where the same loops run 32 bytes a step.
PV_AVX2_CLONES void vertical(const std::uint8_t* r0, std::size_t n, const std::uint16_t* w, std::uint32_t taps, std::uint16_t* acc,
              std::uint8_t* out) {
    const std::uint8_t* r1 = r0 + n;
    const std::uint8_t* r2 = r1 + n;
    const std::uint8_t* r3 = r2 + n;
    switch (taps) {
        case 1:
            for (std::size_t b = 0; b < n; ++b) out[b] = r0[b];  // the only weight is one
            return;
        case 2:
            for (std::size_t b = 0; b < n; ++b)
                out[b] = static_cast<std::uint8_t>((r0[b] * w[0] + r1[b] * w[1] + 128) >> 8);
            return;
        case 3:
            for (std::size_t b = 0; b < n; ++b)
                out[b] = static_cast<std::uint8_t>(
                    static_cast<std::uint16_t>(r0[b] * w[0] + r1[b] * w[1] + r2[b] * w[2] + 128) >> 8);
            return;
        case 4:
            for (std::size_t b = 0; b < n; ++b)
                out[b] = static_cast<std::uint8_t>(
                    static_cast<std::uint16_t>(r0[b] * w[0] + r1[b] * w[1] + r2[b] * w[2] + r3[b] * w[3] + 128) >>
                    8);
            return;
        default:
            for (std::size_t b = 0; b < n; ++b) acc[b] = static_cast<std::uint16_t>(r0[b] * w[0]);
            for (std::uint32_t k = 1; k < taps; ++k) {
                const std::uint8_t* r = r0 + k * n;
                const std::uint16_t wk = w[k];
                for (std::size_t b = 0; b < n; ++b) acc[b] = static_cast<std::uint16_t>(acc[b] + r[b] * wk);
            }
            for (std::size_t b = 0; b < n; ++b) out[b] = static_cast<std::uint8_t>((acc[b] + 128) >> 8);
    }
}

}  // namespace

namespace {

bool avx2_in_use(ResizePath path) {
#if defined(PV_HAVE_AVX2_PATH)
    return path == ResizePath::best && cpu_has_avx2();
#else
    (void)path;
    return false;
#endif
}

// Everything that depends only on the sizes: kept per thread, since frames of one screen come
// one after another with the same sizes and building the weights costs a tenth of a resize.
struct Plan {
    std::uint32_t src_w = 0, src_h = 0, dst_w = 0, dst_h = 0;
    int channels = 0;
    bool avx2 = false;
    Taps vt, ht;
    std::vector<std::uint16_t> vw;
#if defined(PV_HAVE_AVX2_PATH)
    QuadWeights qw;
#endif
#if defined(__SSE2__)
    PairWeights pw;
#endif
    std::vector<std::uint16_t> acc;
    std::vector<std::uint8_t> mid;

    bool fits(std::uint32_t sw, std::uint32_t sh, std::uint32_t dw, std::uint32_t dh, int c, ResizePath path) const {
        return sw == src_w && sh == src_h && dw == dst_w && dh == dst_h && c == channels &&
               avx2 == (c == 4 && avx2_in_use(path));
    }
};

void build_plan(Plan& p, std::uint32_t src_w, std::uint32_t src_h, int in_channels, std::uint32_t dst_w,
                std::uint32_t dst_h, ResizePath path) {
    p = Plan{};
    p.src_w = src_w;
    p.src_h = src_h;
    p.dst_w = dst_w;
    p.dst_h = dst_h;
    p.channels = in_channels;
    // Vertical weights in 8 bits: the sums of bytes then fit 16-bit lanes (weights are never
    // negative), which vectorise on every x86-64.
    p.vt = make_taps(src_h, dst_h, 8);
    p.ht = make_taps(src_w, dst_w, kBits);
    p.vw.assign(p.vt.weights.begin(), p.vt.weights.end());
#if defined(PV_HAVE_AVX2_PATH)
    p.avx2 = in_channels == 4 && avx2_in_use(path);
    if (p.avx2) p.qw = quad_weights(p.ht, dst_w);
#else
    (void)path;
#endif
#if defined(__SSE2__)
    if (in_channels == 4 && !p.avx2) p.pw = pair_weights(p.ht, dst_w);
#endif
    const std::size_t row_bytes = static_cast<std::size_t>(src_w) * in_channels;
    p.acc.resize(row_bytes);
    // Padded past the row's end: the last pixels' taps read zeros (with zero weights).
    p.mid.assign(row_bytes + static_cast<std::size_t>(p.ht.stride + 8) * in_channels, 0);
}

Plan& thread_plan(std::uint32_t src_w, std::uint32_t src_h, int in_channels, std::uint32_t dst_w,
                  std::uint32_t dst_h, ResizePath path) {
    thread_local Plan plan;
    if (!plan.fits(src_w, src_h, dst_w, dst_h, in_channels, path))
        build_plan(plan, src_w, src_h, in_channels, dst_w, dst_h, path);
    return plan;
}

}  // namespace

void triangle_resize_to_rgb(const std::uint8_t* src, std::uint32_t src_w, std::uint32_t src_h, int in_channels,
                            std::uint8_t* dst, std::uint32_t dst_w, std::uint32_t dst_h, ResizePath path) {
    Plan& plan = thread_plan(src_w, src_h, in_channels, dst_w, dst_h, path);
    const Taps& vt = plan.vt;
    const Taps& ht = plan.ht;
    const std::size_t row_bytes = static_cast<std::size_t>(src_w) * in_channels;
    std::uint8_t* mid = plan.mid.data();
    for (std::uint32_t y = 0; y < dst_h; ++y) {
        // Vertical: one target row from the few source rows around it, all bytes alike.
        const std::uint16_t* w = &plan.vw[static_cast<std::size_t>(y) * vt.stride];
        const std::uint8_t* r0 = src + static_cast<std::size_t>(vt.first[y]) * row_bytes;
        vertical(r0, row_bytes, w, vt.count[y], plan.acc.data(), mid);
        // Horizontal: each target pixel from its few neighbours. Every pixel runs the same
        // number of taps (zero weights past its own), over a row padded at its end.
        std::uint8_t* out_row = dst + static_cast<std::size_t>(y) * dst_w * 3;
#if defined(PV_HAVE_AVX2_PATH)
        if (plan.avx2) {
            horizontal_avx2_c4(mid, ht, plan.qw, out_row, dst_w);
            continue;
        }
#endif
#if defined(__SSE2__)
        if (in_channels == 4) {
            horizontal_sse2_c4(mid, ht, plan.pw, out_row, dst_w);
            continue;
        }
#endif
        horizontal(mid, in_channels, ht, out_row, dst_w);
    }
}

namespace {

// Two rows of RGBX to two rows of Y and one of Cb and Cr (JFIF: full-range BT.601, 16-bit
// fixed point as the JPEG library's own converter; chroma of the block's mean). The bias just
// under one half keeps the largest chroma at 255.
PV_AVX2_CLONES void rgbx_rows_to_yuv420(
    const std::uint32_t* __restrict a, const std::uint32_t* __restrict b, std::uint32_t w, std::uint8_t* __restrict y0,
    std::uint8_t* __restrict y1, std::uint8_t* __restrict cb, std::uint8_t* __restrict cr) {
    for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t p = a[x], q = b[x];
        y0[x] = static_cast<std::uint8_t>(
            (19595 * (p & 255) + 38470 * ((p >> 8) & 255) + 7471 * ((p >> 16) & 255) + 32768) >> 16);
        y1[x] = static_cast<std::uint8_t>(
            (19595 * (q & 255) + 38470 * ((q >> 8) & 255) + 7471 * ((q >> 16) & 255) + 32768) >> 16);
    }
    for (std::uint32_t x = 0; x < w / 2; ++x) {
        const std::uint32_t p0 = a[2 * x], p1 = a[2 * x + 1], p2 = b[2 * x], p3 = b[2 * x + 1];
        const std::int32_t r = static_cast<std::int32_t>((p0 & 255) + (p1 & 255) + (p2 & 255) + (p3 & 255));
        const std::int32_t g = static_cast<std::int32_t>(((p0 >> 8) & 255) + ((p1 >> 8) & 255) + ((p2 >> 8) & 255) +
                                                         ((p3 >> 8) & 255));
        const std::int32_t bl = static_cast<std::int32_t>(((p0 >> 16) & 255) + ((p1 >> 16) & 255) +
                                                          ((p2 >> 16) & 255) + ((p3 >> 16) & 255));
        constexpr std::int32_t bias = (128 << 18) + (1 << 17) - 1;
        cb[x] = static_cast<std::uint8_t>(std::min((-11059 * r - 21709 * g + 32768 * bl + bias) >> 18, 255));
        cr[x] = static_cast<std::uint8_t>(std::min((32768 * r - 27439 * g - 5329 * bl + bias) >> 18, 255));
    }
}

}  // namespace

#if defined(PV_HAVE_AVX2_PATH)
// The same sixteen pixels a step with multiply-adds on 16-bit channels (coefficients in 15 bits,
// which 16-bit lanes hold); the rest of a row by the loop above.
__attribute__((target("avx2"))) inline __m256i load4_wide(const std::uint32_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2"))) inline void luma16(const std::uint32_t* p, std::uint8_t* out) {
    const __m256i cy = _mm256_setr_epi16(9798, 19235, 3735, 0, 9798, 19235, 3735, 0, 9798, 19235, 3735, 0, 9798,
                                         19235, 3735, 0);
    const __m256i bias = _mm256_set1_epi32(1 << 14);
    // After the packing below pixel k sits at byte order[k] (the lanes interleave in pairs).
    const __m128i order = _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    __m256i h01 = _mm256_hadd_epi32(_mm256_madd_epi16(load4_wide(p), cy), _mm256_madd_epi16(load4_wide(p + 4), cy));
    __m256i h23 =
        _mm256_hadd_epi32(_mm256_madd_epi16(load4_wide(p + 8), cy), _mm256_madd_epi16(load4_wide(p + 12), cy));
    h01 = _mm256_srli_epi32(_mm256_add_epi32(h01, bias), 15);
    h23 = _mm256_srli_epi32(_mm256_add_epi32(h23, bias), 15);
    __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(h01, h23), _mm256_setzero_si256());
    __m128i v = _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, order));
}

// Cb and Cr of four 2 x 2 blocks (eight columns of rows p and q) as i32: lane 0 cb0 cb2 cr0
// cr2, lane 1 the same of blocks 1 and 3.
__attribute__((target("avx2"))) inline __m256i chroma4(const std::uint32_t* p, const std::uint32_t* q) {
    const __m256i ccb = _mm256_setr_epi16(-5529, -10855, 16384, 0, -5529, -10855, 16384, 0, -5529, -10855, 16384, 0,
                                          -5529, -10855, 16384, 0);
    const __m256i ccr = _mm256_setr_epi16(16384, -13720, -2664, 0, 16384, -13720, -2664, 0, 16384, -13720, -2664, 0,
                                          16384, -13720, -2664, 0);
    const __m256i bias = _mm256_set1_epi32((128 << 17) + (1 << 16) - 1);
    __m256i lo = _mm256_add_epi16(load4_wide(p), load4_wide(q));          // columns 0-3, both rows
    __m256i hi = _mm256_add_epi16(load4_wide(p + 4), load4_wide(q + 4));  // columns 4-7
    lo = _mm256_add_epi16(lo, _mm256_shuffle_epi32(lo, 0x4e));            // + the neighbour column
    hi = _mm256_add_epi16(hi, _mm256_shuffle_epi32(hi, 0x4e));
    __m256i sums = _mm256_unpacklo_epi64(lo, hi);  // lane 0: blocks 0, 2; lane 1: blocks 1, 3
    __m256i c = _mm256_hadd_epi32(_mm256_madd_epi16(sums, ccb), _mm256_madd_epi16(sums, ccr));
    return _mm256_srli_epi32(_mm256_add_epi32(c, bias), 17);
}

__attribute__((target("avx2"))) void rgbx_rows_to_yuv420_avx2(const std::uint32_t* a, const std::uint32_t* b,
                                                               std::uint32_t w, std::uint8_t* y0, std::uint8_t* y1,
                                                               std::uint8_t* cb, std::uint8_t* cr) {
    const __m128i order = _mm_setr_epi8(0, 8, 1, 9, 4, 12, 5, 13, 2, 10, 3, 11, 6, 14, 7, 15);
    std::uint32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        luma16(a + x, y0 + x);
        luma16(b + x, y1 + x);
        __m256i c = _mm256_packs_epi32(chroma4(a + x, b + x), chroma4(a + x + 8, b + x + 8));
        __m256i bytes = _mm256_packus_epi16(c, _mm256_setzero_si256());
        __m128i v = _mm_shuffle_epi8(_mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)), order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2), _mm_srli_si128(v, 8));
    }
    if (x < w) rgbx_rows_to_yuv420(a + x, b + x, w - x, y0 + x, y1 + x, cb + x / 2, cr + x / 2);
}
#endif

void triangle_resize_to_yuv420(const std::uint8_t* src, std::uint32_t src_w, std::uint32_t src_h, int in_channels,
                               std::uint8_t* y_plane, std::uint8_t* cb_plane, std::uint8_t* cr_plane,
                               std::uint32_t dst_w, std::uint32_t dst_h, ResizePath path) {
    Plan& plan = thread_plan(src_w, src_h, in_channels, dst_w, dst_h, path);
    const Taps& vt = plan.vt;
    const Taps& ht = plan.ht;
    const std::size_t row_bytes = static_cast<std::size_t>(src_w) * in_channels;
    std::uint8_t* mid = plan.mid.data();
    // Two target rows at a time, for the chroma of their 2 x 2 blocks; RGB rows only where the
    // resampler has no RGBX form.
    thread_local std::vector<std::uint32_t> rows;
    thread_local std::vector<std::uint8_t> rgb;
    rows.resize(static_cast<std::size_t>(dst_w) * 2);
    rgb.resize(static_cast<std::size_t>(dst_w) * 3);
    const std::uint32_t cw = dst_w / 2;
    for (std::uint32_t y = 0; y < dst_h; ++y) {
        const std::uint16_t* w = &plan.vw[static_cast<std::size_t>(y) * vt.stride];
        const std::uint8_t* r0 = src + static_cast<std::size_t>(vt.first[y]) * row_bytes;
        vertical(r0, row_bytes, w, vt.count[y], plan.acc.data(), mid);
        std::uint32_t* row = rows.data() + static_cast<std::size_t>(y % 2) * dst_w;
#if defined(PV_HAVE_AVX2_PATH)
        if (plan.avx2) {
            horizontal_avx2_c4<true>(mid, ht, plan.qw, reinterpret_cast<std::uint8_t*>(row), dst_w);
        } else
#endif
        {
#if defined(__SSE2__)
            if (in_channels == 4)
                horizontal_sse2_c4(mid, ht, plan.pw, rgb.data(), dst_w);
            else
#endif
                horizontal(mid, in_channels, ht, rgb.data(), dst_w);
            for (std::uint32_t x = 0; x < dst_w; ++x)
                row[x] = std::uint32_t{rgb[x * 3]} | std::uint32_t{rgb[x * 3 + 1]} << 8 | std::uint32_t{rgb[x * 3 + 2]} << 16;
        }
        if (y % 2 == 1) {
            std::uint8_t* y0 = y_plane + static_cast<std::size_t>(y - 1) * dst_w;
            std::uint8_t* cb = cb_plane + static_cast<std::size_t>(y / 2) * cw;
            std::uint8_t* cr = cr_plane + static_cast<std::size_t>(y / 2) * cw;
#if defined(PV_HAVE_AVX2_PATH)
            if (plan.avx2) {
                rgbx_rows_to_yuv420_avx2(rows.data(), rows.data() + dst_w, dst_w, y0, y0 + dst_w, cb, cr);
                continue;
            }
#endif
            rgbx_rows_to_yuv420(rows.data(), rows.data() + dst_w, dst_w, y0, y0 + dst_w, cb, cr);
        }
    }
}

}  // namespace pv::recording
