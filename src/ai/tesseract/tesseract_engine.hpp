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
    // Colour is handed over as it is (Tesseract thresholds each channel); a grey mix made here
    // reads about 15 % faster but split a status-bar word that colour read whole.
    bool keep_colour = true;
    // Lines whose mean word confidence is lower are dropped (icons and borders read as noise).
    float min_confidence = 0.0f;
};

// Null when the embedded model cannot be loaded.
std::shared_ptr<OcrEngine> make_tesseract_engine(const TesseractOptions& options = {});

}  // namespace pv::ai
