// Reading only the part of a picture that can hold a click's label.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/click_reach.hpp"

namespace pv::test {
namespace {

using ai::click_reach_rect;
using ai::OcrEngine;
using ai::recognize_near_click;
using ai::RecognizedText;
using ai::TextCorner;
using ai::TextRect;

// Answers one text at (5, 6) of whatever it is given, and notes what that was.
class CornerEngine : public OcrEngine {
public:
    Result<std::vector<RecognizedText>> recognize(const platform::RgbaImage& image) override {
        width = image.width;
        height = image.height;
        first_pixel = image.pixels.empty() ? -1 : image.pixels[0];
        RecognizedText t;
        t.text = "Save";
        t.rect = {5, 6, 30, 10};
        t.corners = {TextCorner{5, 6}, TextCorner{35, 6}, TextCorner{35, 16}, TextCorner{5, 16}};
        return std::vector{t};
    }
    std::uint32_t width = 0, height = 0;
    int first_pixel = 0;
};

TEST(ClickReach, ThePartReachesTheRuleLeftAndUpAndAPhraseRightAndDown) {
    struct Case {
        double x, y;
        TextRect want;
    };
    const Case cases[] = {
        {400, 200, {250, 50, 550, 340}},   // the middle of an 800x400 crop: clipped right and down
        {10, 10, {0, 0, 560, 200}},        // a corner
        {799.5, 399.5, {649, 249, 151, 151}},
        {-200, 100, {0, 0, 350, 290}},     // left of the picture: a phrase from there may run into it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        TextRect got = click_reach_rect(800, 400, c.x, c.y);
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_EQ(got.top, c.want.top);
        EXPECT_EQ(got.width, c.want.width);
        EXPECT_EQ(got.height, c.want.height);
    }
    EXPECT_EQ(click_reach_rect(800, 400, 2000, 200).width, 0u);
    EXPECT_EQ(click_reach_rect(800, 400, std::nan(""), 200).width, 0u);
}

TEST(ClickReach, TheCutIsReadAndItsPointsComeBackInThePicturesPixels) {
    platform::RgbaImage picture{800, 400, std::vector<std::uint8_t>(800 * 400 * 4, 0)};
    picture.pixels[(std::size_t{50} * 800 + 250) * 4] = 77;  // the cut's first pixel
    CornerEngine engine;
    auto got = recognize_near_click(engine, picture, 400, 200);
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(engine.width, 550u);
    EXPECT_EQ(engine.height, 340u);
    EXPECT_EQ(engine.first_pixel, 77);
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0].rect.left, 255);
    EXPECT_EQ((*got)[0].rect.top, 56);
    EXPECT_EQ((*got)[0].corners[2].x, 285);

    picture.pixels.pop_back();
    EXPECT_FALSE(recognize_near_click(engine, picture, 400, 200).ok());
}

}  // namespace
}  // namespace pv::test
