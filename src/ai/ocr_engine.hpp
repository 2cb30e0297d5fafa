#pragma once
// The text-recognition engine: an RGBA picture in, each phrase found (a line's words up to a
// wide gap: one control's label) with its text and rectangle out. The engine itself (a library) sits behind this interface, so nothing else
// sees its headers and tests pass their own.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/screen_capture.hpp"

namespace pv::ai {

struct TextCorner {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct TextRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One phrase of recognised text, in the picture's pixels.
struct RecognizedText {
    std::string text;  // UTF-8, never empty
    std::array<TextCorner, 4> corners{};  // clockwise from the left/top corner
    TextRect rect;
    float detection_score = 0;
    float confidence = 0;
};

class OcrEngine {
public:
    virtual ~OcrEngine() = default;
    // May be called from several threads at once. The picture's buffer holds width x height x 4
    // bytes; the phrases come top to bottom, left to right within a row.
    virtual Result<std::vector<RecognizedText>> recognize(const platform::RgbaImage& image) = 0;
    // Reads a picture that holds one control's face (a button, a key) as a single label: the
    // page reading takes a lone "7" or "=" on a key for noise. At most one phrase; by default the
    // picture is read as a page.
    virtual Result<std::vector<RecognizedText>> recognize_label(const platform::RgbaImage& image) {
        return recognize(image);
    }
};

// Builds an engine; null when it cannot be built. Never throws.
using OcrEngineFactory = std::function<std::shared_ptr<OcrEngine>()>;

}  // namespace pv::ai
