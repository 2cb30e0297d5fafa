#pragma once
// The text-recognition engine on Tesseract's LSTM recogniser, with the English model that the
// build embeds in the program (no model folder is read at run time).
#include <memory>

#include "ai/ocr_engine.hpp"

namespace pv::ai {

struct TesseractOptions {
    // Pictures narrower than this are enlarged before reading: stored frames are scaled down
    // from the screen, and their small text reads far better when enlarged.
    std::uint32_t enlarge_below_width = 1600;
    float enlarge_by = 1.5f;
    // Pictures read at their own size keep their colour (Tesseract then picks the clearest
    // channel, which finds words that a grey mix blurs into a tinted bar); enlarged ones are
    // read grey, which finds as many words on frames in two thirds of the time.
    bool keep_colour = true;
    bool colour_when_enlarged = false;
    // Lines whose mean word confidence is lower are dropped (icons and borders read as noise).
    float min_confidence = 0.0f;
};

// Null when the embedded model cannot be loaded.
std::shared_ptr<OcrEngine> make_tesseract_engine(const TesseractOptions& options = {});

}  // namespace pv::ai
