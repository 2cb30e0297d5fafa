#pragma once
// The text a click landed on. The page reading of a picture takes a key's lone "7" or "=" for
// noise (or reads it as something else), and a click on it would then take a neighbour's label;
// so the face of the clicked control is found in the picture and, when no phrase on it reads
// surely, named by the shape of its ink where that leaves no doubt ("." and "="), else read
// again alone as one label.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ai/ocr_engine.hpp"

namespace pv::ai {

struct ControlFace {
    TextRect rect;                     // the face's bounding rectangle, its text included
    std::array<std::uint8_t, 3> rgb{};  // its mean colour
};

// The face of the control under (x, y): the area of nearly one colour at or next to the point,
// bounded on every side within a control's size (a button's or a key's face inside its frame).
// None on open ground (the area runs wider or taller than a control) or when nothing there is
// more than a stroke.
std::optional<ControlFace> control_face_at(const platform::RgbaImage& picture, double x, double y);

// The phrases of `picture` as a click at (x, y) sees them, in the picture's pixels: the page
// reading, where the clicked control's face is read again as one label when no phrase on it
// reads surely; that label then takes the place of the doubtful phrases on the face.
Result<std::vector<RecognizedText>> read_around_click(OcrEngine& engine, const platform::RgbaImage& picture,
                                                      double x, double y);

}  // namespace pv::ai
