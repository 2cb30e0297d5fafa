// The clicked control's face found in a picture, and read again alone when the page reading is
// doubtful there.
#include <gtest/gtest.h>

#include <optional>

#include "ai/click_text.hpp"
#include "ai/screen_text.hpp"
#include "recording/recorder.hpp"

namespace pv::test {
namespace {

using ai::control_face_at;
using ai::ocr_results_to_points;
using ai::OcrEngine;
using ai::read_around_click;
using ai::RecognizedText;
using ai::TextRect;

platform::RgbaImage picture(std::uint32_t w, std::uint32_t h, std::uint8_t grey) {
    platform::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, grey)};
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    return img;
}
void fill(platform::RgbaImage& img, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
          std::uint8_t v) {
    for (std::uint32_t j = y; j < y + h; ++j)
        for (std::uint32_t i = x; i < x + w; ++i) {
            std::uint8_t* p = img.pixels.data() + (std::size_t{j} * img.width + i) * 4;
            p[0] = p[1] = p[2] = v;
        }
}
// A key: a 1-px frame (grey 180) around a face of `face` grey, at (x, y), 40 x 34 in all.
void key(platform::RgbaImage& img, std::uint32_t x, std::uint32_t y, std::uint8_t face = 232) {
    fill(img, x, y, 40, 34, 180);
    fill(img, x + 1, y + 1, 38, 32, face);
}

// A light window of 300 x 200 with two keys: a "9" key at (20, 30), its glyph a stroke, and a
// key at (70, 30) whose glyph, three strokes where the click goes, no shape rule names: only
// the recogniser reads it.
platform::RgbaImage keypad() {
    auto img = picture(300, 200, 246);
    key(img, 20, 30);
    fill(img, 38, 40, 3, 14, 40);
    key(img, 70, 30);
    for (std::uint32_t x : {84u, 89u, 94u}) fill(img, x, 43, 3, 8, 40);
    return img;
}

TEST(ControlFace, TheFaceInsideTheFrameWhereverOnItTheClickLands) {
    const auto img = keypad();
    struct Case {
        const char* what;
        double x, y;
        std::optional<TextRect> want;
    };
    const Case cases[] = {
        {"on the face", 75, 35, TextRect{71, 31, 38, 32}},
        {"on a glyph's bar", 90, 43, TextRect{71, 31, 38, 32}},
        {"on the other key's stroke", 39, 47, TextRect{21, 31, 38, 32}},
        {"on open ground", 200, 60, std::nullopt},
        {"outside the picture", 400, 60, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto face = control_face_at(img, c.x, c.y);
        ASSERT_EQ(face.has_value(), c.want.has_value());
        if (!face) continue;
        EXPECT_EQ(face->rect.left, c.want->left);
        EXPECT_EQ(face->rect.top, c.want->top);
        EXPECT_EQ(face->rect.width, c.want->width);
        EXPECT_EQ(face->rect.height, c.want->height);
        EXPECT_NEAR(face->rgb[0], 232, 4);  // the glyph's ink is part of no face
    }
}

TEST(ControlFace, AThemesGradientIsOneFaceAndAPaneWiderThanAControlIsNone) {
    auto img = picture(700, 200, 246);
    key(img, 20, 30);
    for (std::uint32_t j = 0; j < 32; ++j) fill(img, 21, 31 + j, 38, 1, static_cast<std::uint8_t>(210 + j));
    auto face = control_face_at(img, 40, 45);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->rect.height, 32u);
    fill(img, 10, 100, 600, 40, 180);
    fill(img, 11, 101, 598, 38, 232);
    EXPECT_FALSE(control_face_at(img, 300, 120));
}

// A page reading given in advance; the face read alone answers `alone`.
class FakeEngine : public OcrEngine {
public:
    Result<std::vector<RecognizedText>> recognize(const platform::RgbaImage&) override { return page; }
    Result<std::vector<RecognizedText>> recognize_label(const platform::RgbaImage& image) override {
        ++label_reads;
        face_width = image.width;
        face_height = image.height;
        if (!alone) return std::vector<RecognizedText>{};
        return std::vector{*alone};
    }
    std::vector<RecognizedText> page;
    std::optional<RecognizedText> alone;
    int label_reads = 0;
    std::uint32_t face_width = 0, face_height = 0;
};

RecognizedText text(std::string t, TextRect r, float confidence) {
    RecognizedText out;
    out.text = std::move(t);
    out.rect = r;
    out.confidence = confidence;
    return out;
}

struct ReadCase {
    const char* name;
    std::vector<RecognizedText> page;
    std::optional<RecognizedText> alone;  // in the face picture's pixels (an 8-px margin around the face)
    double x, y;
    std::string label;  // the click's label by the label rule
    int label_reads;
};

class ReadAroundClick : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadAroundClick, TheClickGetsItsOwnKey) {
    const ReadCase& c = GetParam();
    FakeEngine engine;
    engine.page = c.page;
    engine.alone = c.alone;
    auto got = read_around_click(engine, keypad(), c.x, c.y);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(engine.label_reads, c.label_reads);
    if (engine.label_reads) {
        EXPECT_EQ(engine.face_width, 38u + 16);
        EXPECT_EQ(engine.face_height, 32u + 16);
    }
    EXPECT_EQ(recording::nearest_label(c.x, c.y, ocr_results_to_points(*got)).value_or("(none)"), c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReadAroundClick,
    ::testing::Values(
        // The "=" read as nothing: its neighbour's "9" would take the click.
        ReadCase{"a_key_read_as_nothing", {text("9", {37, 40, 4, 14}, 0.9f)}, text("=", {22, 20, 12, 7}, 0.97f), 90, 46,
                 "=", 1},
        ReadCase{"a_key_read_as_garbage", {text("9", {37, 40, 4, 14}, 0.9f), text("Msy", {82, 41, 16, 10}, 0.3f)},
                 text("=", {22, 20, 12, 7}, 0.97f), 90, 46, "=", 1},
        ReadCase{"a_sure_reading_stays",
                 {text("9", {37, 40, 4, 14}, 0.9f), text("Sum", {80, 43, 20, 7}, 0.8f)},
                 text("%", {22, 20, 12, 7}, 0.99f), 90, 46, "Sum", 0},
        // A lone glyph read surely may still be another one.
        ReadCase{"one_glyph_is_read_again", {text("9", {37, 40, 4, 14}, 0.9f), text("E", {84, 43, 12, 7}, 0.85f)},
                 text("=", {22, 20, 12, 7}, 0.97f), 90, 46, "=", 1},
        ReadCase{"and_kept_when_reading_it_alone_is_no_surer",
                 {text("9", {37, 40, 4, 14}, 0.9f), text("E", {84, 43, 12, 7}, 0.85f)},
                 text("=", {22, 20, 12, 7}, 0.8f), 90, 46, "E", 1},
        ReadCase{"a_doubtful_label_alone_changes_nothing",
                 {text("9", {37, 40, 4, 14}, 0.9f), text("Msy", {82, 41, 16, 10}, 0.3f)},
                 text("%", {22, 20, 12, 7}, 0.4f), 90, 46, "Msy", 1},
        ReadCase{"open_ground_is_not_read_again", {text("9", {37, 40, 4, 14}, 0.9f)}, text("=", {0, 0, 5, 5}, 0.97f),
                 150, 50, "9", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadAroundClick, AKeyWhoseOnlyInkIsADotShowsADot) {
    auto img = picture(300, 200, 246);
    key(img, 20, 30);
    fill(img, 38, 40, 3, 14, 40);  // "9"
    key(img, 70, 30);
    fill(img, 89, 54, 3, 3, 40);   // "." low on its face
    FakeEngine engine;
    engine.page = {text("9", {37, 40, 4, 14}, 0.9f)};
    auto got = read_around_click(engine, img, 90, 47);
    ASSERT_TRUE(got.ok());
    auto labels = ocr_results_to_points(*got);
    EXPECT_EQ(recording::nearest_label(90, 47, labels).value_or("(none)"), ".");
    // A dot high on the face is no full stop.
    fill(img, 89, 54, 3, 3, 232);
    fill(img, 89, 36, 3, 3, 40);
    got = read_around_click(engine, img, 90, 47);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(recording::nearest_label(90, 47, ocr_results_to_points(*got)).value_or("(none)"), "9");
}

// The recogniser takes a lone "=" on a key drawn pressed for an "E", alone as on the page; two
// level bars of one length leave no doubt. Near shapes stay with what the recogniser read.
TEST(ReadAroundClick, TwoLevelBarsOfOneLengthAreAnEquals) {
    struct Bar {
        std::uint32_t x, y, w, h;
    };
    struct Case {
        const char* what;
        std::vector<Bar> ink;
        const char* label;
    };
    const Case cases[] = {
        {"an equals sign", {{84, 43, 12, 2}, {84, 48, 12, 2}}, "="},
        {"bold bars far apart", {{83, 40, 14, 3}, {83, 50, 14, 3}}, "="},
        {"an E: the bars joined by a stroke", {{84, 41, 12, 2}, {84, 47, 10, 2}, {84, 53, 12, 2}, {84, 41, 2, 14}},
         "E"},
        {"bars of two lengths", {{84, 43, 12, 2}, {84, 48, 6, 2}}, "E"},
        {"bars side by side", {{80, 45, 8, 2}, {92, 45, 8, 2}}, "E"},
        {"bars shifted apart", {{78, 43, 10, 2}, {90, 48, 10, 2}}, "E"},
        {"one bar", {{84, 45, 12, 2}}, "E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto img = picture(300, 200, 246);
        key(img, 20, 30);
        fill(img, 38, 40, 3, 14, 40);
        key(img, 70, 30, 200);  // drawn pressed: a darker face
        for (const Bar& b : c.ink) fill(img, b.x, b.y, b.w, b.h, 40);
        FakeEngine engine;
        engine.page = {text("9", {37, 40, 4, 14}, 0.9f), text("E", {84, 43, 12, 7}, 0.6f)};
        engine.alone = text("E", {22, 20, 12, 7}, 0.9f);
        auto got = read_around_click(engine, img, 90, 46);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(recording::nearest_label(90, 46, ocr_results_to_points(*got)).value_or("(none)"), c.label);
    }
}

}  // namespace
}  // namespace pv::test
