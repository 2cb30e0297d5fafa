// The program's replay ports come from the Desktop handed in, never from anywhere else.
#include "replay/replay_ports.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "ai/screen_text.hpp"
#include "fakes.hpp"

namespace pv::test {
namespace {

using replay::replay_ports_of;
using replay::ReplayPorts;

// Ignores the image and always reports the single word Save at {7, 3, 20, 10}, whose first two
// values the tests read as left and top.
class OneWordEngine final : public ai::OcrEngine {
public:
    Result<std::vector<ai::RecognizedText>> recognize(const platform::RgbaImage&) override {
        ai::RecognizedText t;
        t.text = "Save";
        t.rect = {7, 3, 20, 10};
        return std::vector<ai::RecognizedText>{t};
    }
};

// Copies the rig's fake platform ports into a Desktop and sets neither OCR cell, so each test adds
// only the cells it needs.
core::Desktop desktop_of(Rig& rig) {
    core::Desktop d;
    d.platform.clock = rig.clock;
    d.platform.active_window = rig.foreground;
    d.platform.windows = rig.windows;
    d.platform.input = rig.input;
    d.platform.accessibility = rig.tree;
    d.platform.clipboard = rig.clipboard;
    d.platform.screens = rig.screens;
    return d;
}

TEST(ReplayPortsOf, EveryDesktopPartIsTheDesktopsOwn) {
    Rig rig;
    const ReplayPorts p = replay_ports_of(desktop_of(rig));
    EXPECT_EQ(p.clock, rig.clock);
    EXPECT_EQ(p.foreground, rig.foreground);
    EXPECT_EQ(p.windows, rig.windows);
    EXPECT_EQ(p.input, rig.input);
    EXPECT_EQ(p.accessibility, rig.tree);
    EXPECT_EQ(p.clipboard, rig.clipboard);
    EXPECT_EQ(p.screens, rig.screens);
    // The four derived ports are present even though this Desktop has no OCR cell.
    EXPECT_TRUE(p.screen_text && p.models && p.brain && p.diagnostics);
}

// The reader goes through the Desktop's replay cell (never the post-processing one) over the
// Desktop's screens; without a cell or a screen nothing is read.
TEST(ReplayPortsOf, TheScreenReaderUsesTheDesktopsReplayCellAndScreens) {
    Rig rig;
    rig.screens->image = platform::RgbaImage{40, 20, std::vector<std::uint8_t>(40 * 20 * 4, 255)};
    // Counts how often the replay cell builds its engine, to show it builds once and then reuses
    // it.
    std::atomic<int> builds{0};
    core::Desktop with_cell = desktop_of(rig);
    with_cell.replay_text = std::make_shared<ai::OcrEngineCell>([&] {
        ++builds;
        return std::make_shared<OneWordEngine>();
    });
    with_cell.postprocess_text = std::make_shared<ai::OcrEngineCell>([]() -> std::shared_ptr<ai::OcrEngine> {
        ADD_FAILURE() << "the replay read through the post-processing cell";
        return nullptr;
    });
    auto labels = replay_ports_of(with_cell).screen_text->ocr_screen();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, "Save");
    // For a whole-screen read, the label's x and y are the word rectangle's left and top, since
    // this screen starts at the origin.
    EXPECT_EQ(labels[0].x, 7);
    EXPECT_EQ(labels[0].y, 3);
    EXPECT_EQ(builds.load(), 1);

    // A window's rectangle, inclusive edges: 20 x 10 pixels at (10, 5), read at desktop pixels.
    auto phrases = replay_ports_of(with_cell).screen_text->ocr_region({10, 5, 29, 14});
    // The region read makes a second grab after the whole-screen one, cut to the window's
    // rectangle.
    ASSERT_EQ(rig.screens->grabbed.size(), 2u);
    const platform::ScreenInfo& window = rig.screens->grabbed.back();
    EXPECT_EQ(std::vector({window.x, window.y}), std::vector({10, 5}));
    // Inclusive edges: 29 - 10 + 1 = 20 wide and 14 - 5 + 1 = 10 high.
    EXPECT_EQ(std::vector({window.width, window.height}), std::vector({20u, 10u}));
    ASSERT_EQ(phrases.size(), 1u);
    EXPECT_EQ(phrases[0].text, "Save");
    // Results come back in desktop pixels: the engine's 7 and 3 plus the region's 10 and 5 give 17
    // and 8.
    EXPECT_EQ(phrases[0].rect.left, 17);
    EXPECT_EQ(phrases[0].rect.top, 8);
    EXPECT_TRUE(replay_ports_of(with_cell).screen_text->ocr_region({10, 5, 9, 14}).empty());  // no width

    core::Desktop without_cell = desktop_of(rig);
    EXPECT_TRUE(replay_ports_of(without_cell).screen_text->ocr_screen().empty());
    EXPECT_TRUE(replay_ports_of(without_cell).screen_text->ocr_region({0, 0, 9, 9}).empty());

    core::Desktop no_screens = with_cell;
    // Same replay cell but no screen to grab, so there is nothing to read and no engine is built.
    no_screens.platform.screens = platform::no_screen_capture();
    EXPECT_TRUE(replay_ports_of(no_screens).screen_text->ocr_screen().empty());
    EXPECT_EQ(builds.load(), 1);  // the cell keeps the engine it built
}

}  // namespace
}  // namespace pv::test
