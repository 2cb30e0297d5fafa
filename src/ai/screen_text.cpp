#include "ai/screen_text.hpp"

#include <algorithm>
#include <cstdint>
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

std::vector<ai::ScreenLabel> ocr_results_to_points(const std::vector<RecognizedText>& results, std::int32_t dx,
                                                   std::int32_t dy) {
    auto shift = [](std::int32_t v, std::int32_t by) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{v} + by,
                                                                  std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
    };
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

}  // namespace pv::ai
