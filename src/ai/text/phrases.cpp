#include "ai/text/phrases.hpp"

#include <algorithm>
#include <string_view>

namespace pv::ai {

namespace {

// Frame edges, check boxes and underlines read as words of their own.
bool is_edge_mark(std::string_view text) {
    // Dashes are left out: "Untitled - Notes" is one title.
    static constexpr std::string_view kMarks[] = {"|", "[", "]", "(", ")", "{", "}", "_", "=", "~", "/", "\\",
                                                  "'", "`", "\"", ".", ",", "\u2018", "\u2019", "\u201c", "\u201d"};
    if (text.empty()) return true;
    std::size_t marks = 0;
    while (!text.empty()) {
        bool hit = false;
        for (std::string_view m : kMarks) {
            if (text.substr(0, m.size()) == m) {
                text.remove_prefix(m.size());
                hit = true;
                break;
            }
        }
        if (!hit) return false;
        ++marks;
    }
    return marks <= 2;
}

std::int32_t right_of(const TextRect& r) { return r.left + static_cast<std::int32_t>(r.width); }
std::int32_t bottom_of(const TextRect& r) { return r.top + static_cast<std::int32_t>(r.height); }

// The median word height: one tall mark or a lone lower-case word does not move it much.
std::uint32_t text_height(const std::vector<RecognizedWord>& words) {
    std::vector<std::uint32_t> h;
    h.reserve(words.size());
    for (const auto& w : words) h.push_back(w.rect.height);
    if (h.empty()) return 0;
    std::nth_element(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(h.size() / 2), h.end());
    return h[h.size() / 2];
}

RecognizedText phrase_of(const std::vector<RecognizedWord>& words, std::size_t from, std::size_t to) {
    RecognizedText p;
    std::int32_t left = words[from].rect.left, top = words[from].rect.top;
    std::int32_t right = right_of(words[from].rect), bottom = bottom_of(words[from].rect);
    float confidence = 0;
    for (std::size_t i = from; i < to; ++i) {
        const auto& w = words[i];
        if (i > from) p.text += ' ';
        p.text += w.text;
        left = std::min(left, w.rect.left);
        top = std::min(top, w.rect.top);
        right = std::max(right, right_of(w.rect));
        bottom = std::max(bottom, bottom_of(w.rect));
        confidence += w.confidence;
    }
    p.rect = {left, top, static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
    p.corners = {TextCorner{left, top}, TextCorner{right, top}, TextCorner{right, bottom}, TextCorner{left, bottom}};
    p.confidence = p.detection_score = confidence / static_cast<float>(to - from);
    return p;
}

}  // namespace

std::vector<RecognizedText> split_into_phrases(std::vector<RecognizedWord> words, float gap_ratio) {
    std::stable_sort(words.begin(), words.end(),
                     [](const RecognizedWord& a, const RecognizedWord& b) { return a.rect.left < b.rect.left; });
    // Edge marks end a phrase where they stand; they take no part in the height.
    std::vector<std::vector<RecognizedWord>> runs(1);
    for (auto& w : words) {
        if (is_edge_mark(w.text)) {
            if (!runs.back().empty()) runs.emplace_back();
        } else {
            runs.back().push_back(std::move(w));
        }
    }
    std::vector<RecognizedWord> kept;
    for (const auto& run : runs) kept.insert(kept.end(), run.begin(), run.end());
    const float max_gap = gap_ratio * static_cast<float>(text_height(kept));

    std::vector<RecognizedText> phrases;
    for (const auto& run : runs) {
        std::size_t start = 0;
        for (std::size_t i = 1; i <= run.size(); ++i) {
            if (i < run.size() && static_cast<float>(run[i].rect.left - right_of(run[i - 1].rect)) <= max_gap) continue;
            if (i > start) phrases.push_back(phrase_of(run, start, i));
            start = i;
        }
    }
    return phrases;
}

}  // namespace pv::ai
