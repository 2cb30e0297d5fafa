#pragma once
// The text-recognition engine on Tesseract's LSTM recogniser, with the English model that the
// build embeds in the program (no model folder is read at run time).
#include <array>
#include <cstdint>
#include <memory>

#include "ai/ocr_engine.hpp"

namespace pv::ai {

struct TesseractOptions {
    // Pictures narrower than this are enlarged before reading: stored frames are scaled down
    // from the screen, and their small text reads far better when enlarged.
    std::uint32_t enlarge_below_width = 1600;
    // Pictures narrower than this are not: they are crops of the screen at full resolution
    // (800 px around a click), which read as well as they are in half the time.
    std::uint32_t enlarge_from_width = 1000;
    float enlarge_by = 1.5f;
    // Colour is handed over as it is (Tesseract thresholds each channel); a grey mix made here
    // reads about 15 % faster but split a status-bar word that colour read whole.
    bool keep_colour = true;
    // Phrases whose mean word confidence is lower are dropped (icons and borders read as noise).
    float min_confidence = 0.0f;
    // Negate dark-ground tiles first, so light text on dark windows reads too; the recogniser's
    // own retry of doubtful words inverted is then left off (it costs time and finds nothing more).
    bool lighten_dark_ground = true;
    // Split lines into phrases at wide gaps; false gives whole lines.
    bool phrases = true;
    // The page layout: whole blocks of text, or scattered labels found one by one. Screens are
    // labels scattered over panes: the sparse layout reads more of them, and faster.
    enum class Layout { Blocks, Sparse };
    Layout layout = Layout::Sparse;
    // A control's face read alone is enlarged to about these heights in turn (at most x4): which
    // size reads a lone glyph best differs from glyph to glyph.
    std::array<float, 2> label_heights{64.0f, 120.0f};
    // A face read at this confidence or more is not read again another way.
    float sure_label = 0.9f;
};

// Null when the embedded model cannot be loaded.
std::shared_ptr<OcrEngine> make_tesseract_engine(const TesseractOptions& options = {});

}  // namespace pv::ai
