#include "ai/screen_text.hpp"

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

std::vector<ai::ScreenLabel> ocr_results_to_points(const std::vector<RecognizedText>& results) {
    std::vector<ai::ScreenLabel> labels;
    labels.reserve(results.size());
    for (const auto& r : results) labels.push_back({r.text, r.rect.left, r.rect.top});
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
    if (picture.pixels.size() / 4 < std::uint64_t{picture.width} * picture.height) return {};
    auto results = engine->recognize(picture);
    if (!results) return {};
    auto labels = ocr_results_to_points(*results);
    for (auto& label : labels) {
        label.x += screen.x;
        label.y += screen.y;
    }
    return labels;
}

}  // namespace pv::ai
