#include "ai/click_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pv::ai {

namespace {

// A control is at most a wide field or a big key; an area past this is open ground.
constexpr std::uint32_t kMaxFaceWidth = 480;
constexpr std::uint32_t kMaxFaceHeight = 120;
// Smaller than this, or filling less of its rectangle, an area is a stroke or a glyph's part.
constexpr std::uint32_t kMinFaceSide = 12;
constexpr double kMinFaceFill = 0.5;
// Neighbours this close in brightness are one face: a theme's gradient passes, a frame does not.
constexpr int kFaceStep = 8;
// Where the click itself lies on a glyph, the face is looked for this far around it.
constexpr int kSeedRings[] = {0, 3, 6, 10, 14};
// A phrase on the face read at least this surely is kept as it is.
constexpr float kSurePhrase = 0.75f;
// A label read alone counts from this confidence on.
constexpr float kMinLabel = 0.5f;
// Ground around the face when it is read alone.
constexpr std::uint32_t kMargin = 8;

// A phrase of a character or two is never sure from the page reading: it takes a lone glyph for
// another ("=" for "E") as readily as for noise.
bool sure(const RecognizedText& t) {
    std::size_t characters = 0;
    for (unsigned char c : t.text) characters += (c & 0xC0) != 0x80;
    return characters > 2 && t.confidence >= kSurePhrase;
}

int brightness(const std::uint8_t* px) { return (77 * px[0] + 150 * px[1] + 29 * px[2] + 128) >> 8; }

// The area of nearly one colour from (sx, sy), 4-connected; none once it outgrows a control.
std::optional<ControlFace> flood_face(const platform::RgbaImage& p, std::uint32_t sx, std::uint32_t sy,
                                      std::vector<std::uint32_t>& seen, std::uint32_t mark) {
    const std::uint32_t w = p.width, h = p.height;
    std::uint32_t left = sx, right = sx, top = sy, bottom = sy;
    std::uint64_t area = 0, r = 0, g = 0, b = 0;
    std::vector<std::uint32_t> stack{sy * w + sx};
    seen[sy * w + sx] = mark;
    while (!stack.empty()) {
        const std::uint32_t i = stack.back();
        stack.pop_back();
        const std::uint32_t x = i % w, y = i / w;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        if (right - left >= kMaxFaceWidth || bottom - top >= kMaxFaceHeight) return std::nullopt;
        const std::uint8_t* px = p.pixels.data() + std::size_t{i} * 4;
        ++area;
        r += px[0];
        g += px[1];
        b += px[2];
        const int level = brightness(px);
        auto visit = [&](std::uint32_t j) {
            if (seen[j] == mark) return;
            if (std::abs(brightness(p.pixels.data() + std::size_t{j} * 4) - level) > kFaceStep) return;
            seen[j] = mark;
            stack.push_back(j);
        };
        if (x > 0) visit(i - 1);
        if (x + 1 < w) visit(i + 1);
        if (y > 0) visit(i - w);
        if (y + 1 < h) visit(i + w);
    }
    const std::uint32_t fw = right - left + 1, fh = bottom - top + 1;
    if (fw < kMinFaceSide || fh < kMinFaceSide) return std::nullopt;
    if (static_cast<double>(area) < kMinFaceFill * fw * fh) return std::nullopt;
    ControlFace face;
    face.rect = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), fw, fh};
    face.rgb = {static_cast<std::uint8_t>(r / area), static_cast<std::uint8_t>(g / area),
                static_cast<std::uint8_t>(b / area)};
    return face;
}

bool contains(const TextRect& r, std::int64_t x, std::int64_t y) {
    return x >= r.left && y >= r.top && x < std::int64_t{r.left} + r.width && y < std::int64_t{r.top} + r.height;
}

bool overlaps(const TextRect& a, const TextRect& b) {
    return std::int64_t{a.left} < std::int64_t{b.left} + b.width && std::int64_t{b.left} < std::int64_t{a.left} + a.width &&
           std::int64_t{a.top} < std::int64_t{b.top} + b.height && std::int64_t{b.top} < std::int64_t{a.top} + a.height;
}

// The face alone on a margin of its own colour.
platform::RgbaImage face_picture(const platform::RgbaImage& p, const ControlFace& face) {
    platform::RgbaImage out;
    out.width = face.rect.width + 2 * kMargin;
    out.height = face.rect.height + 2 * kMargin;
    out.pixels.resize(std::size_t{out.width} * out.height * 4);
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
        out.pixels[i] = face.rgb[0];
        out.pixels[i + 1] = face.rgb[1];
        out.pixels[i + 2] = face.rgb[2];
        out.pixels[i + 3] = 255;
    }
    const std::size_t row = std::size_t{face.rect.width} * 4;
    for (std::uint32_t j = 0; j < face.rect.height; ++j) {
        const std::size_t from = (std::size_t{face.rect.top + j} * p.width + face.rect.left) * 4;
        const std::size_t to = (std::size_t{kMargin + j} * out.width + kMargin) * 4;
        std::memcpy(out.pixels.data() + to, p.pixels.data() + from, row);
    }
    return out;
}

// Ink is this far from the face's brightness; a frame's rounded corners lie within the inset.
constexpr int kInk = 60;
constexpr std::int32_t kCornerInset = 4;
// The glyphs named by shape have one mark or two; more make another glyph or a word.
constexpr std::size_t kMostMarks = 2;

// One connected piece of ink on a face.
struct Mark {
    std::int32_t left, top, right, bottom;  // inclusive
    std::uint32_t pixels;
    std::int32_t width() const { return right - left + 1; }
    std::int32_t height() const { return bottom - top + 1; }
    bool dense() const { return 2 * pixels >= static_cast<std::uint32_t>(width() * height()); }
};

// The face's ink as connected marks (8-connected), inside the inset; none when there are more
// than a lone glyph has.
std::optional<std::vector<Mark>> ink_marks(const platform::RgbaImage& p, const ControlFace& face) {
    const int ground = (77 * face.rgb[0] + 150 * face.rgb[1] + 29 * face.rgb[2] + 128) >> 8;
    const TextRect& f = face.rect;
    const std::int32_t x0 = f.left + kCornerInset, y0 = f.top + kCornerInset;
    const std::int32_t w = static_cast<std::int32_t>(f.width) - 2 * kCornerInset;
    const std::int32_t h = static_cast<std::int32_t>(f.height) - 2 * kCornerInset;
    if (w <= 0 || h <= 0) return std::vector<Mark>{};
    std::vector<std::uint8_t> ink(std::size_t(w) * std::size_t(h));
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint8_t* px = p.pixels.data() + (std::size_t(y0 + y) * p.width + std::size_t(x0 + x)) * 4;
            ink[std::size_t(y) * std::size_t(w) + std::size_t(x)] = std::abs(brightness(px) - ground) > kInk;
        }
    std::vector<Mark> marks;
    std::vector<std::int32_t> stack;
    for (std::int32_t start = 0; start < w * h; ++start) {
        if (!ink[std::size_t(start)]) continue;
        if (marks.size() == kMostMarks) return std::nullopt;
        Mark m{w, h, -1, -1, 0};
        ink[std::size_t(start)] = 0;
        stack.assign(1, start);
        while (!stack.empty()) {
            const std::int32_t i = stack.back();
            stack.pop_back();
            const std::int32_t x = i % w, y = i / w;
            m.left = std::min(m.left, x);
            m.right = std::max(m.right, x);
            m.top = std::min(m.top, y);
            m.bottom = std::max(m.bottom, y);
            ++m.pixels;
            for (std::int32_t dy = -1; dy <= 1; ++dy)
                for (std::int32_t dx = -1; dx <= 1; ++dx) {
                    const std::int32_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const std::size_t j = std::size_t(ny) * std::size_t(w) + std::size_t(nx);
                    if (!ink[j]) continue;
                    ink[j] = 0;
                    stack.push_back(ny * w + nx);
                }
        }
        m.left += x0;
        m.right += x0;
        m.top += y0;
        m.bottom += y0;
        marks.push_back(m);
    }
    return marks;
}

RecognizedText glyph(const char* text, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    RecognizedText g;
    g.text = text;
    g.rect = {left, top, static_cast<std::uint32_t>(right - left + 1), static_cast<std::uint32_t>(bottom - top + 1)};
    g.corners = {TextCorner{left, top}, TextCorner{right + 1, top}, TextCorner{right + 1, bottom + 1},
                 TextCorner{left, bottom + 1}};
    g.confidence = g.detection_score = 1.0f;
    return g;
}

// Two glyphs the recogniser gets wrong alone on a key, though their shape leaves no doubt: a
// lone small dot in the face's lower half is a "." (read as nothing or a digit), and two
// level bars of one length, one above the other, are an "=" (read as "E" when the key is
// drawn pressed).
std::optional<RecognizedText> glyph_by_shape(const platform::RgbaImage& p, const ControlFace& face) {
    const auto marks = ink_marks(p, face);
    if (!marks || marks->empty()) return std::nullopt;
    for (const Mark& m : *marks)
        if (!m.dense()) return std::nullopt;
    const TextRect& f = face.rect;
    if (marks->size() == 1) {
        const Mark& dot = marks->front();
        const std::int32_t most = std::max<std::int32_t>(4, static_cast<std::int32_t>(f.height) / 6);
        if (dot.width() > most || dot.height() > most) return std::nullopt;
        if (2 * (dot.top - f.top) < static_cast<std::int32_t>(f.height)) return std::nullopt;
        return glyph(".", dot.left, dot.top, dot.right, dot.bottom);
    }
    Mark upper = (*marks)[0], lower = (*marks)[1];
    if (upper.top > lower.top) std::swap(upper, lower);
    auto bar = [](const Mark& m) { return m.width() >= 3 * m.height() && m.width() >= 5; };
    if (!bar(upper) || !bar(lower) || upper.bottom >= lower.top) return std::nullopt;
    const std::int32_t length = std::max(upper.width(), lower.width());
    if (std::abs(upper.width() - lower.width()) * 4 > length) return std::nullopt;
    if (std::abs(upper.left - lower.left) * 4 > length) return std::nullopt;
    if (lower.top - upper.bottom > length) return std::nullopt;
    return glyph("=", std::min(upper.left, lower.left), upper.top, std::max(upper.right, lower.right), lower.bottom);
}

// The face read alone as one label, in the picture's pixels; none when that reading is unsure.
std::optional<RecognizedText> read_face_alone(OcrEngine& engine, const platform::RgbaImage& picture,
                                              const ControlFace& face) {
    auto alone = engine.recognize_label(face_picture(picture, face));
    if (!alone || alone->empty() || alone->front().confidence < kMinLabel) return std::nullopt;
    RecognizedText read = std::move(alone->front());
    // Back from the margin to the picture, kept on the face.
    auto to_picture = [&](std::int32_t v, std::int32_t origin, std::uint32_t size) {
        return std::clamp(v - static_cast<std::int32_t>(kMargin), 0, static_cast<std::int32_t>(size)) + origin;
    };
    const TextRect& f = face.rect;
    const std::int32_t left = to_picture(read.rect.left, f.left, f.width);
    const std::int32_t top = to_picture(read.rect.top, f.top, f.height);
    const std::int32_t right = to_picture(read.rect.left + static_cast<std::int32_t>(read.rect.width), f.left, f.width);
    const std::int32_t bottom =
        to_picture(read.rect.top + static_cast<std::int32_t>(read.rect.height), f.top, f.height);
    read.rect = {left, top, static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
    read.corners = {TextCorner{left, top}, TextCorner{right, top}, TextCorner{right, bottom}, TextCorner{left, bottom}};
    return read;
}

}  // namespace

std::optional<ControlFace> control_face_at(const platform::RgbaImage& picture, double x, double y) {
    if (!platform::holds_its_pixels(picture) || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const auto cx = static_cast<std::int64_t>(std::floor(x)), cy = static_cast<std::int64_t>(std::floor(y));
    if (cx < 0 || cy < 0 || cx >= picture.width || cy >= picture.height) return std::nullopt;
    std::vector<std::uint32_t> seen(std::size_t{picture.width} * picture.height, 0);
    std::uint32_t mark = 0;
    for (int ring : kSeedRings) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if ((ring == 0) != (dx == 0 && dy == 0)) continue;
                const std::int64_t sx = cx + dx * ring, sy = cy + dy * ring;
                if (sx < 0 || sy < 0 || sx >= picture.width || sy >= picture.height) continue;
                const std::size_t i = static_cast<std::size_t>(sy) * picture.width + static_cast<std::size_t>(sx);
                if (seen[i] != 0) continue;
                auto face = flood_face(picture, static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy), seen,
                                       ++mark);
                if (face && contains(face->rect, cx, cy)) return face;
            }
        }
    }
    return std::nullopt;
}

Result<std::vector<RecognizedText>> read_around_click(OcrEngine& engine, const platform::RgbaImage& picture,
                                                      double x, double y) {
    auto results = engine.recognize(picture);
    if (!results) return results;
    auto face = control_face_at(picture, x, y);
    if (!face) return results;
    std::vector<std::size_t> on_face;
    float surest = 0;
    for (std::size_t i = 0; i < results->size(); ++i) {
        if (!overlaps((*results)[i].rect, face->rect)) continue;
        if (sure((*results)[i])) return results;
        on_face.push_back(i);
        surest = std::max(surest, (*results)[i].confidence);
    }
    std::optional<RecognizedText> read = glyph_by_shape(picture, *face);
    if (!read) read = read_face_alone(engine, picture, *face);
    if (!read || read->text.empty() || read->confidence <= surest) return results;
    RecognizedText label = std::move(*read);
    const std::size_t at = on_face.empty() ? results->size() : on_face.front();
    for (auto it = on_face.rbegin(); it != on_face.rend(); ++it)
        results->erase(results->begin() + static_cast<std::ptrdiff_t>(*it));
    results->insert(results->begin() + static_cast<std::ptrdiff_t>(std::min(at, results->size())), std::move(label));
    return results;
}

}  // namespace pv::ai
