#include "ai/screen_text.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

#include "ai/tesseract/tesseract_engine.hpp"

namespace pv::ai {

std::shared_ptr<OcrEngine> init_ocr_engine() { return make_tesseract_engine(); }

std::shared_ptr<OcrEngine> OcrEngineCell::get() {
    // The body never throws: an exception out of call_once would let the next caller build again.
    std::call_once(once_, [this]() noexcept {
        try {
            if (factory_) engine_ = factory_();
        } catch (...) {
            engine_.reset();
        }
    });
    return engine_;
}

namespace {

std::int32_t shift(std::int32_t v, std::int32_t by) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{v} + by,
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void shift_results(std::vector<RecognizedText>& results, std::int32_t dx, std::int32_t dy) {
    for (auto& t : results) {
        t.rect.left = shift(t.rect.left, dx);
        t.rect.top = shift(t.rect.top, dy);
        for (auto& c : t.corners) {
            c.x = shift(c.x, dx);
            c.y = shift(c.y, dy);
        }
    }
}

std::vector<ai::ScreenLabel> ocr_results_to_points(const std::vector<RecognizedText>& results, std::int32_t dx,
                                                   std::int32_t dy) {
    std::vector<ai::ScreenLabel> labels;
    labels.reserve(results.size());
    for (const auto& r : results) labels.push_back({r.text, shift(r.rect.left, dx), shift(r.rect.top, dy)});
    return labels;
}

std::vector<ai::ScreenLabel> ocr_screen(OcrEngineCell& cell, platform::ScreenCapture& capture) {
    std::shared_ptr<OcrEngine> engine = cell.get();
    if (!engine) return {};
    auto screens = capture.screens();
    if (!screens || screens->empty()) return {};
    const platform::ScreenInfo screen = screens->front();
    auto grab = capture.grab(screen);
    if (!grab) return {};
    const platform::RgbaImage& picture = *grab;
    if (!platform::holds_its_pixels(picture)) return {};
    auto results = engine->recognize(picture);
    if (!results) return {};
    return ocr_results_to_points(*results, screen.x, screen.y);
}

std::vector<RecognizedText> ocr_desktop_rect(OcrEngineCell& cell, platform::ScreenCapture& capture,
                                             const platform::ScreenInfo& rect) {
    std::shared_ptr<OcrEngine> engine = cell.get();
    if (!engine) return {};
    auto desktop = capture.desktop();
    if (!desktop) return {};
    // Clipped here, not by the grab, so the picture's origin is known.
    const std::int64_t left = std::max<std::int64_t>(rect.x, desktop->x);
    const std::int64_t top = std::max<std::int64_t>(rect.y, desktop->y);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{rect.x} + rect.width,
                                                      std::int64_t{desktop->x} + desktop->width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{rect.y} + rect.height,
                                                       std::int64_t{desktop->y} + desktop->height);
    if (right <= left || bottom <= top) return {};
    // In bands: the layout analysis loses a line of text in a tall picture that it reads in a
    // short one (a page's boxed button below a browser's bars). Bands overlap by more than a
    // line of text is tall, so every line lies whole in one band.
    std::vector<RecognizedText> out;
    for (std::int64_t band = top; band < bottom; band += kRegionBand - kRegionBandOverlap) {
        const std::int64_t band_bottom = std::min(bottom, band + kRegionBand);
        platform::ScreenInfo part{"region", static_cast<std::int32_t>(left), static_cast<std::int32_t>(band),
                                  static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(band_bottom - band)};
        auto grab = capture.grab(part);
        if (!grab || !platform::holds_its_pixels(*grab)) return {};
        auto results = engine->recognize(*grab);
        if (!results) return {};
        shift_results(*results, part.x, part.y);
        out.insert(out.end(), std::make_move_iterator(results->begin()), std::make_move_iterator(results->end()));
        if (band_bottom == bottom) break;
    }
    return out;
}

}  // namespace pv::ai
