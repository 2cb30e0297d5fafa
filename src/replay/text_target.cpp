#include "replay/text_target.hpp"

#include <algorithm>
#include <cstdint>

namespace pv::replay {

std::optional<platform::ElementRect> bare_window(const std::vector<platform::NamedElement>& found) {
    if (found.size() != 1 || !found.front().window) return std::nullopt;
    const platform::ElementRect& frame = found.front().rect;
    if (frame.right < frame.left || frame.bottom < frame.top) return std::nullopt;
    return frame;
}

std::optional<Point> find_text_point(ReplayPorts& ports, const std::string& label, const platform::ElementRect& window) {
    for (const auto& phrase : ports.screen_text->ocr_region(window)) {
        if (phrase.text.empty() || phrase.rect.width == 0 || phrase.rect.height == 0) continue;
        if (!names_match(phrase.text, label)) continue;
        auto edge = [](std::int32_t start, std::uint32_t size) {
            return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{start} + size - 1, INT32_MAX));
        };
        return centre_of({phrase.rect.left, phrase.rect.top, edge(phrase.rect.left, phrase.rect.width),
                          edge(phrase.rect.top, phrase.rect.height)});
    }
    return std::nullopt;
}

}  // namespace pv::replay
