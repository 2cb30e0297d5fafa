#include "replay/text_target.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <cstdint>

#include "common/text.hpp"
#include "recording/recorder.hpp"

namespace pv::replay {

namespace {

bool has_size(const platform::ElementRect& r) { return r.right >= r.left && r.bottom >= r.top; }

// Bytes of a word: ASCII letters and digits, and every byte of a non-ASCII character.
bool word_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u);
}

// Whether `part` occurs in `whole` as whole words: no word goes on before or after it.
bool contains_words(std::string_view whole, std::string_view part) {
    for (std::size_t at = whole.find(part); at != std::string_view::npos; at = whole.find(part, at + 1)) {
        const std::size_t end = at + part.size();
        if ((at == 0 || !word_byte(whole[at - 1]) || !word_byte(part.front())) &&
            (end == whole.size() || !word_byte(whole[end]) || !word_byte(part.back())))
            return true;
    }
    return false;
}

}  // namespace

bool text_matches(const std::string& phrase, const std::string& label) {
    const std::string p = to_lower(phrase), l = to_lower(label);
    if (p.empty()) return false;
    if (contains(p, l)) return true;
    // Punctuation alone ("-", ".") is no word of a label either.
    return std::any_of(p.begin(), p.end(), word_byte) && contains_words(l, p);
}

std::optional<platform::ElementRect> bare_window_area(ReplayPorts& ports,
                                                      const std::vector<platform::NamedElement>& found,
                                                      const std::string& app) {
    std::optional<std::string> title;
    if (found.size() == 1 && found.front().window) {
        title = found.front().name;
    } else if (!found.empty()) {
        return std::nullopt;
    } else if (auto front = recording::active_window_title(*ports.foreground); front && names_match(*front, app)) {
        // Brought up before its click, the application's window is the one in front.
        title = front;
    }
    std::optional<platform::DesktopWindow> pick;
    for (const auto& w : ports.windows->windows()) {
        if (w.title.empty() || !names_match(w.title, app)) continue;
        if (title && w.title == *title) {
            pick = w;
            break;
        }
        if (!pick && found.empty()) pick = w;
    }
    if (pick) {
        if (auto area = ports.windows->area(pick->id); area && has_size(*area)) return area;
    }
    if (!found.empty() && has_size(found.front().rect)) return found.front().rect;
    return std::nullopt;
}

std::optional<Point> find_text_point(ReplayPorts& ports, const std::string& label, const platform::ElementRect& window) {
    for (const auto& phrase : ports.screen_text->ocr_region(window)) {
        if (phrase.rect.width == 0 || phrase.rect.height == 0) continue;
        if (!text_matches(phrase.text, label)) continue;
        auto edge = [](std::int32_t start, std::uint32_t size) {
            return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{start} + size - 1, INT32_MAX));
        };
        return centre_of({phrase.rect.left, phrase.rect.top, edge(phrase.rect.left, phrase.rect.width),
                          edge(phrase.rect.top, phrase.rect.height)});
    }
    return std::nullopt;
}

}  // namespace pv::replay
