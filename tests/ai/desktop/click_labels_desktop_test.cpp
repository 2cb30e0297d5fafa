// Click labels from recognition on real rendered words: a drawing area (no accessible names)
// painting a menu bar, a toolbar and a form at the default UI size, light and dark, a row of
// one-character keys, and dark buttons at offsets 0-28 px from any 32-px grid, each word
// clicked and labelled from the crop kept around the click; and a screen of two monitors, the
// first of them not at (0, 0), where the point of a recognised word must land on its window.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

#include "ai/screen_text.hpp"
#include "desktop/click_crops.hpp"
#include "desktop/processes.hpp"
#include "desktop/text_scene.hpp"
#include "desktop/x_monitors.hpp"
#include "platform/linux/input_injector_xtest.hpp"
#include "platform/linux/screen_capture_x11.hpp"
#include "recording/recorder.hpp"

namespace pv::test {
namespace {

struct PaintedScene {
    const char* name;
    std::size_t texts;         // at least this many words shown
    std::size_t allowed_misses;
};

class PaintedWords : public ::testing::TestWithParam<PaintedScene> {};

TEST_P(PaintedWords, EachClickGetsItsOwnWordFromTheCropAroundIt) {
    PrivateXServer server(1920, 1080, false);
    ASSERT_FALSE(server.display().empty()) << "Xvfb could not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    TextScene window(PV_TEXT_WINDOW, GetParam().name, server.display());
    ASSERT_TRUE(window.ready()) << "the painted window did not come up";
    ASSERT_GE(window.texts().size(), GetParam().texts);
    platform::linux_impl::X11ScreenCapture capture;
    auto engine = ai::init_ocr_engine();
    ASSERT_NE(engine, nullptr);
    std::size_t misses = 0;
    std::string missed;
    for (const ShownText& word : window.texts()) {
        const int x = click_x(word), y = click_y(word);
        const CropRect rect = click_crop_rect(x, y, 1920, 1080);
        auto crop = stored_click_crop(capture, rect);
        ASSERT_TRUE(crop.has_value());
        ASSERT_EQ(crop->width, rect.width);  // one crop pixel is one screen pixel
        auto got = recording::nearest_label(x, y, crop_labels(*engine, *crop, rect, x, y));
        if (got != word.text) {
            ++misses;
            missed += " [" + word.text + " -> " + got.value_or("none") + "]";
        }
    }
    std::printf("%s: %zu of %zu clicks missed their own word%s\n", GetParam().name, misses, window.texts().size(),
                missed.c_str());
    EXPECT_LE(misses, GetParam().allowed_misses) << missed;
}

std::string scene_name(const char* painted) {
    std::string name = std::string(painted).substr(8);
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

// The keys of one character, light and dark, and the dark buttons at every offset from a grid,
// each read whole.
INSTANTIATE_TEST_SUITE_P(Themes, PaintedWords,
                         ::testing::Values(PaintedScene{"painted-light", 15, 2}, PaintedScene{"painted-dark", 15, 2},
                                           PaintedScene{"painted-keypad", 12, 0},
                                           PaintedScene{"painted-dark-offsets", 8, 0}),
                         [](const auto& info) { return scene_name(info.param.name); });

class ScreenReading : public ::testing::TestWithParam<const char*> {};

TEST_P(ScreenReading, TheReplaysReadingOfADarkScreenGivesEachControlItsOwnPhrase) {
    PrivateXServer server(1920, 1080, false);
    ASSERT_FALSE(server.display().empty()) << "Xvfb could not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    TextScene window(PV_TEXT_WINDOW, GetParam(), server.display());
    ASSERT_TRUE(window.ready()) << "the painted window did not come up";
    platform::linux_impl::X11ScreenCapture capture;
    ai::OcrEngineCell cell;
    auto labels = ai::ocr_screen(cell, capture);
    std::size_t misses = 0;
    std::string missed;
    for (const ShownText& word : window.texts()) {
        bool found = false;
        for (const auto& l : labels)
            found = found || (l.text == word.text && std::abs(l.x - word.x) <= 3 && std::abs(l.y - word.y) <= 3);
        if (!found) {
            ++misses;
            missed += " " + word.text;
        }
    }
    std::printf("the whole screen of %s: %zu of %zu words not read as their own phrase at their corner:%s\n",
                GetParam(), misses, window.texts().size(), missed.c_str());
    EXPECT_LE(misses, std::string(GetParam()) == "painted-dark" ? 2u : 0u) << missed;
}

INSTANTIATE_TEST_SUITE_P(Dark, ScreenReading, ::testing::Values("painted-dark", "painted-dark-offsets"),
                         [](const auto& info) { return scene_name(info.param); });

TEST(TwoMonitors, ARecognisedWordIsClickedOnTheMonitorItWasReadOn) {
    // One 3840x1200 screen: "left" 1920x1080 at (0, 120), "right" 1920x1080 at (1920, 0) and
    // primary. Neither is at (0, 0), so the primary is the first screen.
    PrivateXServer server(3840, 1200);  // with RECORD: XTest comes with it
    ASSERT_FALSE(server.display().empty()) << "Xvfb could not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    XMonitors x(server.display());
    ASSERT_TRUE(x.open());
    ASSERT_TRUE(x.set_monitor("right", 1920, 0, 1920, 1080, true, true));
    ASSERT_TRUE(x.set_monitor("left", 0, 120, 1920, 1080, false, false));

    platform::linux_impl::X11ScreenCapture capture;
    auto screens = capture.screens();
    ASSERT_TRUE(screens.ok()) << screens.error();
    ASSERT_EQ(screens->size(), 2u);
    EXPECT_EQ(screens->front().name, "right");
    EXPECT_EQ(screens->front().x, 1920);

    TextScene other(PV_TEXT_WINDOW, "blank", server.display(), {"--at", "0,120,1920,1080"});
    TextScene words(PV_TEXT_WINDOW, "labels", server.display(), {"--at", "1920,0,1920,1080"});
    ASSERT_TRUE(other.ready() && words.ready());
    ASSERT_NE(words.window(), 0u);
    ASSERT_NE(other.window(), 0u);

    ai::OcrEngineCell cell;
    auto labels = ai::ocr_screen(cell, capture);
    const ShownText* drawn = words.find("Save report");
    ASSERT_NE(drawn, nullptr);
    const ai::ScreenLabel* found = nullptr;
    for (const auto& l : labels)
        if (l.text == "Save report") found = &l;
    ASSERT_NE(found, nullptr) << "the word was not read";
    EXPECT_NEAR(found->x, drawn->x, 3);
    EXPECT_NEAR(found->y, drawn->y, 3);

    // The replay moves the pointer to the label's point, through XTest.
    platform::linux_impl::XTestInputInjector input;
    ASSERT_TRUE(input.move_to(found->x, found->y));
    EXPECT_TRUE(wait_until([&] { return x.window_under_pointer() == words.window(); }))
        << "the pointer is over " << x.window_under_pointer() << ", the word's window is " << words.window()
        << ", the other monitor's " << other.window();
}

}  // namespace
}  // namespace pv::test
