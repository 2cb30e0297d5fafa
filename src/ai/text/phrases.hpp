#pragma once
// A recognised line holds every control of a row (a menu bar, a toolbar); the controls are told
// apart by the gaps between their words, which are much wider than a space.
#include <vector>

#include "ai/ocr_engine.hpp"

namespace pv::ai {

struct RecognizedWord {
    std::string text;  // UTF-8
    TextRect rect;
    float confidence = 0;  // 0..1
};

// A gap wider than this many times the line's text height separates two phrases. A space of
// the usual UI fonts is about a third of the height; GTK's menu items and buttons keep 1.2 or
// more between their texts.
inline constexpr float kPhraseGapRatio = 0.8f;

// The phrases of one line, left to right: its words joined by single spaces, split at wide
// gaps and at marks beside a word (a frame's edge, "|", "(", "=" and the like, dropped). A mark
// standing alone is a phrase of its own (a keypad's "=", "/", "."), a bare stroke ("|", "_")
// never. Each phrase's rectangle spans its words and its confidence is their mean.
std::vector<RecognizedText> split_into_phrases(std::vector<RecognizedWord> words,
                                               float gap_ratio = kPhraseGapRatio);

}  // namespace pv::ai
