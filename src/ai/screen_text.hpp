#pragma once
// Reading text off pictures: the engine builder, the engine cell (the Desktop holds one for the
// replay's screen reader and one for the post-processing of stopped sessions) and the reader of
// the live screen.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ai/ocr_engine.hpp"
#include "ai/screen_label.hpp"
#include "platform/screen_capture.hpp"

namespace pv::ai {

// The real engine with its embedded model; null when it cannot be built (nothing reported).
std::shared_ptr<OcrEngine> init_ocr_engine();

// An engine built on first use and kept: the first caller runs the factory, callers arriving
// meanwhile wait for it, everyone after gets the stored outcome. A failed build stays failed.
class OcrEngineCell {
public:
    explicit OcrEngineCell(OcrEngineFactory factory = init_ocr_engine) : factory_(std::move(factory)) {}
    std::shared_ptr<OcrEngine> get();

private:
    OcrEngineFactory factory_;
    std::once_flag once_;
    std::shared_ptr<OcrEngine> engine_;
};

// Moves each result's rectangle and corners by (dx, dy) (a picture's origin in a larger one, or
// on the desktop), saturated to the 32-bit range.
void shift_results(std::vector<RecognizedText>& results, std::int32_t dx, std::int32_t dy);

// One label per result, in order, at the left/top corner of its rectangle moved by (dx, dy)
// (a picture's origin on the desktop), saturated to the 32-bit range.
std::vector<ai::ScreenLabel> ocr_results_to_points(const std::vector<RecognizedText>& results, std::int32_t dx = 0,
                                                   std::int32_t dy = 0);

// The recognised phrases of the first screen of `capture`, at desktop points: the picture's
// pixels plus the screen's origin, so a monitor that is not at (0, 0) is clicked where it shows.
// Empty when the cell has no engine, or when listing, grabbing or recognising fails.
std::vector<ai::ScreenLabel> ocr_screen(OcrEngineCell& cell, platform::ScreenCapture& capture);

// A rectangle is read in bands of this many rows, each overlapping the next.
inline constexpr std::int64_t kRegionBand = 200;
inline constexpr std::int64_t kRegionBandOverlap = 60;

// The recognised phrases of one rectangle of the desktop (the part of it on the desktop), their
// rectangles and corners in desktop pixels: one window's text without the rest of the screen.
// Read band by band, top to bottom: a line in two bands' overlap comes twice. Empty when the
// cell has no engine, the rectangle misses the desktop, or grabbing or recognising fails.
std::vector<RecognizedText> ocr_desktop_rect(OcrEngineCell& cell, platform::ScreenCapture& capture,
                                             const platform::ScreenInfo& rect);

}  // namespace pv::ai
