/*
 * Builds the crop a recording keeps around a click and reads it the way post-processing does.
 * click_crop_rect clips an 800 x 400 box around the point to the screen. stored_click_crop grabs
 * that box and passes it through JPEG at quality 92. crop_labels recognises text near the click in
 * crop coordinates, then moves every label back to screen points.
 */
#include "desktop/click_crops.hpp"

#include <algorithm>

#include "ai/click_text.hpp"
#include "ai/screen_text.hpp"
#include "recording/frame_image.hpp"

namespace pv::test {

CropRect click_crop_rect(int x, int y, std::uint32_t screen_width, std::uint32_t screen_height) {
    // Each edge is clipped on its own, so near a border the crop shrinks rather than shifts. A
    // click at x 100 on a 1920-wide screen gives left 0 and right 500, a crop 500 px wide.
    const int left = std::clamp(x - 400, 0, static_cast<int>(screen_width));
    const int top = std::clamp(y - 200, 0, static_cast<int>(screen_height));
    const int right = std::clamp(x + 400, 0, static_cast<int>(screen_width));
    const int bottom = std::clamp(y + 200, 0, static_cast<int>(screen_height));
    return {left, top, static_cast<std::uint32_t>(std::max(0, right - left)),
            static_cast<std::uint32_t>(std::max(0, bottom - top))};
}

std::optional<platform::RgbaImage> stored_click_crop(platform::ScreenCapture& capture, const CropRect& rect) {
    // The grab covers exactly the crop rectangle, so one crop pixel is one screen pixel.
    platform::ScreenInfo area{"crop", rect.left, rect.top, rect.width, rect.height};
    auto grab = capture.grab(area);
    if (!grab) return std::nullopt;
    auto jpeg = recording::encode_jpeg(recording::rgba_to_rgb(*grab), 92);
    if (!jpeg) return std::nullopt;
    auto back = recording::decode_jpeg_rgba(*jpeg);
    if (!back) return std::nullopt;
    return std::move(*back);
}

std::vector<ai::ScreenLabel> crop_labels(ai::OcrEngine& engine, const platform::RgbaImage& crop,
                                           const CropRect& rect, int x, int y) {
    // The click is given in crop coordinates. The loop below adds the crop's corner back, so the
    // labels compare with the screen click.
    auto results = ai::read_around_click(engine, crop, x - rect.left, y - rect.top);
    if (!results) return {};
    auto labels = ai::ocr_results_to_points(*results);
    for (auto& l : labels) {
        l.x += rect.left;
        l.y += rect.top;
    }
    return labels;
}

}  // namespace pv::test
