#pragma once
// Clicks labelled the way a recording labels them: the screen around the click kept as the
// recorder keeps it (800 x 400 at full resolution, clipped to the screen, JPEG at quality 92),
// recognised, its phrases moved to screen points and the click given the nearest one.
#include <optional>
#include <string>
#include <vector>

#include "ai/ocr_engine.hpp"
#include "ai/screen_label.hpp"
#include "desktop/text_scene.hpp"

namespace pv::test {

struct CropRect {
    int left = 0, top = 0;
    std::uint32_t width = 0, height = 0;
};

// The click point ±400 px across and ±200 px down, clipped to a screen of that size.
CropRect click_crop_rect(int x, int y, std::uint32_t screen_width, std::uint32_t screen_height);

// The crop as post-processing reads it back: grabbed, stored as JPEG at quality 92, decoded.
std::optional<platform::RgbaImage> stored_click_crop(platform::ScreenCapture& capture, const CropRect& rect);

// The crop's phrases at screen points, read for a click at (x, y) on the screen as
// post-processing reads them.
std::vector<ai::ScreenLabel> crop_labels(ai::OcrEngine& engine, const platform::RgbaImage& crop,
                                           const CropRect& rect, int x, int y);

// Where a user clicks a word: the middle of its ink.
inline int click_x(const ShownText& t) { return t.x + t.w / 2; }
inline int click_y(const ShownText& t) { return t.y + t.h / 2; }

}  // namespace pv::test
