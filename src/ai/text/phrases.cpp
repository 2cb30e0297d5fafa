#include "ai/text/phrases.hpp"

#include <algorithm>
#include <string_view>

namespace pv::ai {

namespace {

// Marks read as words of their own: frame edges, check boxes, underlines, icon strokes, and
// the one-character labels of a keypad ("=", "/", ".").
bool is_mark_word(std::string_view text) {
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

// Straight strokes: the sides and underline of a frame, a separator. Never a label, even alone.
bool is_stroke(std::string_view text) { return text.find_first_not_of("|[]_") == std::string_view::npos; }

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
    std::vector<bool> mark(words.size());
    std::vector<RecognizedWord> text_words;
    for (std::size_t i = 0; i < words.size(); ++i) {
        mark[i] = is_mark_word(words[i].text);
        if (!mark[i]) text_words.push_back(words[i]);
    }
    // Marks take no part in the height: a frame's side is as tall as the frame.
    const float max_gap = gap_ratio * static_cast<float>(text_height(text_words));
    auto gap = [&](std::size_t a, std::size_t b) {
        return static_cast<float>(words[b].rect.left - right_of(words[a].rect));
    };
    // A mark next to a word is that word's frame or a speck beside it: it ends the phrase where
    // it stands and is dropped. A mark standing alone is a label of its own ("=", "/", "."),
    // unless it is a bare stroke.
    auto touches_text = [&](std::size_t i) {
        return (i > 0 && !mark[i - 1] && gap(i - 1, i) <= max_gap) ||
               (i + 1 < words.size() && !mark[i + 1] && gap(i, i + 1) <= max_gap);
    };
    std::vector<std::vector<RecognizedWord>> runs(1);
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (mark[i] && (is_stroke(words[i].text) || touches_text(i))) {
            if (!runs.back().empty()) runs.emplace_back();
        } else {
            runs.back().push_back(std::move(words[i]));
        }
    }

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
