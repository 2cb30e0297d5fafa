// Lines split into phrases by their word gaps, and dark-ground regions negated before reading.
#include <gtest/gtest.h>

#include "ai/text/dark_ground.hpp"
#include "ai/text/phrases.hpp"

namespace pv::test {
namespace {

using ai::kDarkGround;
using ai::lighten_dark_ground;
using ai::RecognizedWord;
using ai::split_into_phrases;

// Builds a word whose rect is {left, top, width, height}. The defaults of top 10 and height 10 let
// most cases differ only in their horizontal position.
RecognizedWord word(std::string text, std::int32_t left, std::uint32_t width, std::int32_t top = 10,
                    std::uint32_t height = 10, float confidence = 0.9f) {
    return {std::move(text), {left, top, width, height}, confidence};
}

// Only the text and the top-left corner of each expected phrase are compared; width and height are
// left to the test below.
struct Placed {
    std::string text;
    std::int32_t left, top;
};

struct PhraseCase {
    const char* name;
    std::vector<RecognizedWord> words;
    std::vector<Placed> expected;
};

class Phrases : public ::testing::TestWithParam<PhraseCase> {};

// Worked threshold: "Due" spans 0 to 20, so "date" at 28 leaves a gap of 8 and joins, while at 29
// the gap of 9 splits. In the toolbar, "Export" ends at 164 and "PDF" starts at 168, a gap of 4,
// so they join. The joined phrase takes the smaller top, 9.
TEST_P(Phrases, SplitAtWideGapsEachAtItsOwnCorner) {
    auto got = split_into_phrases(GetParam().words);
    // Checked with ASSERT so the loop below never indexes past either vector when the counts
    // differ.
    ASSERT_EQ(got.size(), GetParam().expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].text, GetParam().expected[i].text);
        EXPECT_EQ(got[i].rect.left, GetParam().expected[i].left);
        EXPECT_EQ(got[i].rect.top, GetParam().expected[i].top);
    }
}

// Heights 10: a space leaves 3–4 px, menu items 16 px, buttons 24 px (the threshold is 8 px).
INSTANTIATE_TEST_SUITE_P(
    Lines, Phrases,
    ::testing::Values(
        PhraseCase{"menu_bar",
                   {word("File", 8, 22), word("Edit", 46, 24), word("View", 86, 30), word("Help", 132, 28)},
                   {{"File", 8, 10}, {"Edit", 46, 10}, {"View", 86, 10}, {"Help", 132, 10}}},
        PhraseCase{"toolbar_keeps_a_two_word_button",
                   {word("New", 14, 26), word("Open", 64, 32), word("Export", 120, 44, 9, 11), word("PDF", 168, 24)},
                   {{"New", 14, 10}, {"Open", 64, 10}, {"Export PDF", 120, 9}}},
        PhraseCase{"normal_spacing_stays_whole",
                   {word("Send", 0, 30), word("reminder", 34, 60), word("Tab", 200, 22), word("Width:", 226, 40),
                    word("4", 270, 6)},
                   {{"Send reminder", 0, 10}, {"Tab Width: 4", 200, 10}}},
        PhraseCase{"exactly_the_threshold_is_one_phrase", {word("Due", 0, 20), word("date", 28, 26)}, {{"Due date", 0, 10}}},
        PhraseCase{"just_over_it_splits", {word("Due", 0, 20), word("date", 29, 26)}, {{"Due", 0, 10}, {"date", 29, 10}}},
        PhraseCase{"frame_edges_split_and_are_dropped",
                   {word("Cancel", 0, 40), word("|", 43, 2, 4, 22), word("Apply", 48, 36), word("_", 87, 8),
                    word("Close", 98, 34)},
                   {{"Cancel", 0, 10}, {"Apply", 48, 10}, {"Close", 98, 10}}},
        PhraseCase{"a_dash_between_words_stays", {word("Untitled", 0, 50), word("-", 54, 5), word("Notes", 63, 36)},
                   {{"Untitled - Notes", 0, 10}}},
        PhraseCase{"words_come_in_any_order", {word("Save", 60, 30), word("Open", 0, 32)}, {{"Open", 0, 10}, {"Save", 60, 10}}},
        PhraseCase{"one_tall_word_does_not_widen_the_threshold",
                   {word("File", 0, 22), word("W", 38, 14, 0, 40), word("Edit", 68, 24)},
                   {{"File", 0, 10}, {"W", 38, 0}, {"Edit", 68, 10}}},
        PhraseCase{"only_marks_give_nothing", {word("|", 0, 2), word("[]", 10, 8)}, {}},
        // Keys 30 px wide, 6 px apart: every key its own label, punctuation included.
        PhraseCase{"a_keypad_row_keeps_every_key",
                   {word("7", 12, 6), word("8", 48, 6), word("9", 84, 6), word("/", 120, 5), word("=", 156, 7, 13, 4),
                    word(".", 192, 2, 20, 2)},
                   {{"7", 12, 10}, {"8", 48, 10}, {"9", 84, 10}, {"/", 120, 10}, {"=", 156, 13}, {".", 192, 20}}},
        PhraseCase{"lone_signs_and_ellipsis_are_labels",
                   {word("+", 0, 7), word("%", 40, 8), word("\u2026", 80, 9), word("(", 120, 3)},
                   {{"+", 0, 10}, {"%", 40, 10}, {"\u2026", 80, 10}, {"(", 120, 10}}},
        PhraseCase{"a_mark_beside_a_word_is_dropped_a_lone_one_kept",
                   {word("=", 0, 8), word("Settings", 12, 50), word("=", 120, 8)},
                   {{"Settings", 12, 10}, {"=", 120, 10}}},
        PhraseCase{"a_lone_stroke_is_never_a_label", {word("Open", 0, 32), word("|", 60, 2, 4, 22), word("Save", 90, 30)},
                   {{"Open", 0, 10}, {"Save", 90, 10}}},
        PhraseCase{"nothing_gives_nothing", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Export spans 120 to 164 and PDF spans 168 to 192, so the width is 192 - 120 = 72. The tops are 9
// and 10 and both bottoms are 20, so the height is 11. The confidence is (0.8 + 0.6) / 2 = 0.7.
// corners[2] is expected at the right and bottom edges, (192, 20).
TEST(Phrases, APhraseSpansItsWordsWithTheirMeanConfidence) {
    auto got = split_into_phrases({word("Export", 120, 44, 9, 11, 0.8f), word("PDF", 168, 24, 10, 10, 0.6f)});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rect.width, 72u);
    EXPECT_EQ(got[0].rect.height, 11u);
    EXPECT_FLOAT_EQ(got[0].confidence, 0.7f);
    EXPECT_EQ(got[0].corners[2].x, 192);
    EXPECT_EQ(got[0].corners[2].y, 20);
}

// A picture of width x height filled with one grey.
platform::RgbaImage picture(std::uint32_t w, std::uint32_t h, std::uint8_t ground) {
    // Four bytes per pixel in row order: every byte is first set to the grey, then each fourth
    // byte from index 3 (alpha) is set to 255.
    platform::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, ground)};
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    return img;
}
void set_grey(platform::RgbaImage& img, std::uint32_t x, std::uint32_t y, std::uint8_t v) {
    // y is widened to size_t before the multiply, so the offset (y * width + x) * 4 cannot wrap in
    // 32 bits.
    std::uint8_t* p = img.pixels.data() + (std::size_t{y} * img.width + x) * 4;
    // The alpha byte p[3] is left as it is.
    p[0] = p[1] = p[2] = v;
}
std::uint8_t grey_at(const platform::RgbaImage& img, std::uint32_t x, std::uint32_t y) {
    // Only red is read, since set_grey writes the same value to all three colour bytes.
    return img.pixels[(std::size_t{y} * img.width + x) * 4];
}

// There is no bounds check here; every caller keeps its rectangle inside the image.
void fill(platform::RgbaImage& img, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint8_t v) {
    for (std::uint32_t j = y; j < y + h; ++j)
        for (std::uint32_t i = x; i < x + w; ++i) set_grey(img, i, j, v);
}

// A 30 x 26 dark button at (x, y) with light ink: two strokes and an "o" whose hole is dark.
void dark_button(platform::RgbaImage& img, std::uint32_t x, std::uint32_t y) {
    // Ground 42, two 2-px ink strokes of 238, and a 6 x 6 "o" whose 2 x 2 centre at (20, 14) is
    // set back to the ground grey.
    fill(img, x, y, 30, 26, 42);
    fill(img, x + 8, y + 8, 2, 10, 238);
    fill(img, x + 13, y + 8, 2, 10, 238);
    fill(img, x + 18, y + 12, 6, 6, 238);
    fill(img, x + 20, y + 14, 2, 2, 42);
}

TEST(DarkGround, ADarkButtonTurnsLightWithDarkInkWhereverItLies) {
    // Every offset over more than one period of any grid: the button and its text must come
    // out the same, and the light window around it untouched.
    std::vector<std::uint8_t> first;
    // Forty offsets place the button on every alignment. Each offset's 30 x 26 block must match
    // the first one's, and the expected values are negated, as in 255 - v.
    for (std::uint32_t off = 0; off < 40; ++off) {
        SCOPED_TRACE(off);
        auto img = picture(100, 90, 246);
        dark_button(img, 10 + off, 5 + off);
        fill(img, 4, 80, 2, 9, 30);  // dark text on the light window stays
        EXPECT_EQ(lighten_dark_ground(img), 1u);
        std::vector<std::uint8_t> button;
        for (std::uint32_t y = 0; y < 26; ++y)
            for (std::uint32_t x = 0; x < 30; ++x) button.push_back(grey_at(img, 10 + off + x, 5 + off + y));
        // The first offset records the block that the later offsets are compared against.
        if (first.empty()) first = button;
        EXPECT_EQ(button, first);
        EXPECT_EQ(grey_at(img, 10 + off + 2, 5 + off + 2), 255 - 42);  // ground
        EXPECT_EQ(grey_at(img, 10 + off + 8, 5 + off + 10), 255 - 238);  // ink
        EXPECT_EQ(grey_at(img, 10 + off + 20, 5 + off + 14), 255 - 42);  // the hole in the ink
        // The pixel just left of the button's top-left corner, and at 235 the one just past its
        // right edge, keep the window's 246, so the lightening stays inside the button.
        EXPECT_EQ(grey_at(img, 9 + off, 5 + off), 246);
        EXPECT_EQ(grey_at(img, 10 + off + 30, 5 + off + 25), 246);
        EXPECT_EQ(grey_at(img, 5, 85), 30);
        EXPECT_EQ(img.pixels[3], 255);  // alpha untouched
    }
}

// In a dark window, the ground 42 becomes 213 and the window's light text 230 becomes 25. The
// light field inside it (250) and its dark text (20) are kept.
TEST(DarkGround, ALightFieldInADarkWindowKeepsItsDarkText) {
    auto img = picture(120, 60, 42);
    fill(img, 20, 15, 80, 30, 250);  // the field
    fill(img, 30, 22, 2, 12, 20);    // its text
    fill(img, 8, 50, 2, 8, 230);     // the window's own light text
    EXPECT_EQ(lighten_dark_ground(img), 1u);
    EXPECT_EQ(grey_at(img, 0, 0), 255 - 42);
    EXPECT_EQ(grey_at(img, 8, 52), 255 - 230);
    EXPECT_EQ(grey_at(img, 25, 20), 250);
    EXPECT_EQ(grey_at(img, 30, 25), 20);
}

// Even 5-px dark strokes on a light ground give a count of 0, and every byte stays as it was.
TEST(DarkGround, BoldDarkTextOnLightGroundIsNoGround) {
    // Strokes 5 px wide, thinner than a ground's square, stay as they are.
    auto img = picture(80, 50, 250);
    fill(img, 10, 10, 5, 30, 10);
    fill(img, 10, 10, 30, 5, 10);
    auto before = img.pixels;
    EXPECT_EQ(lighten_dark_ground(img), 0u);
    EXPECT_EQ(img.pixels, before);
}

TEST(DarkGround, MidGreyGroundAndShortBuffersAreLeftAsTheyAre) {
    // A ground exactly at kDarkGround is not lightened. A buffer one byte short of width * height
    // * 4 at 269 is also refused, with its pixels untouched.
    auto grey = picture(64, 64, kDarkGround);
    auto before = grey.pixels;
    EXPECT_EQ(lighten_dark_ground(grey), 0u);
    EXPECT_EQ(grey.pixels, before);
    auto dark = picture(64, 64, 20);
    dark.pixels.pop_back();
    EXPECT_EQ(lighten_dark_ground(dark), 0u);
    EXPECT_EQ(grey_at(dark, 0, 0), 20);
}

}  // namespace
}  // namespace pv::test
