// The engine cells and the screen reader over a fake engine and a fake screen capture.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "ai/screen_text.hpp"
#include "commands/program_desktop.hpp"

namespace pv::test {
namespace {

using ai::ocr_results_to_points;
using ai::OcrEngine;
using ai::OcrEngineCell;
using ai::RecognizedText;

class ListedEngine : public OcrEngine {
public:
    explicit ListedEngine(std::vector<RecognizedText> results) : results_(std::move(results)) {}
    Result<std::vector<RecognizedText>> recognize(const platform::RgbaImage& image) override {
        // Counted before the failure check, so a failing recognition still counts as one call. The
        // failure-case table expects exactly one call in that case.
        ++calls;
        // Records which picture reached the engine. For example, 64 means the "first" screen was
        // read.
        last_width = image.width;
        if (fail) return make_error("recognition failed");
        return results_;
    }
    std::atomic<int> calls{0};
    std::uint32_t last_width = 0;
    bool fail = false;

private:
    std::vector<RecognizedText> results_;
};

// Builds a result with only text and rect set, so corners keep their defaults; rect is left, top,
// width, height.
RecognizedText text_at(std::string text, std::int32_t left, std::int32_t top, std::uint32_t w, std::uint32_t h) {
    RecognizedText r;
    r.text = std::move(text);
    r.rect = {left, top, w, h};
    return r;
}

// Stands in for the screen capture. It serves the listed screens and the whole desktop, records
// each grab request, and returns an opaque white RGBA picture of the requested size.
class FakeCapture : public platform::ScreenCapture {
public:
    Result<std::vector<platform::ScreenInfo>> screens() override {
        if (screens_fail) return make_error("no display");
        return listed;
    }
    Result<platform::ScreenInfo> desktop() override {
        if (!whole) return make_error("no desktop");
        return *whole;
    }
    Result<platform::RgbaImage> grab(const platform::ScreenInfo& s) override {
        // Recorded before the failure check, so a grab that fails still shows up in grabbed and
        // grabbed_rects.
        grabbed.push_back(s.name);
        grabbed_rects.push_back(s);
        if (grab_fails) return make_error("grab failed");
        platform::RgbaImage img;
        img.width = s.width;
        img.height = s.height;
        // The size is widened to size_t before multiplying. short_by removes bytes from the width
        // × height × 4 buffer, so the reader must reject the picture before it reaches the engine;
        // the failure case expects zero engine calls.
        img.pixels.assign(std::size_t{s.width} * s.height * 4 - short_by, 255);
        return img;
    }
    // By default two screens sit side by side: a 64-wide one at the origin and a 32-wide one at x
    // 64. Their union is 96 × 32, which matches the desktop in whole.
    std::vector<platform::ScreenInfo> listed{{"first", 0, 0, 64, 32}, {"second", 64, 0, 32, 32}};
    bool screens_fail = false;
    bool grab_fails = false;
    std::size_t short_by = 0;
    std::vector<std::string> grabbed;
    std::vector<platform::ScreenInfo> grabbed_rects;
    // Resetting this makes desktop() fail, which is how a test simulates an unknown desktop size.
    std::optional<platform::ScreenInfo> whole = platform::ScreenInfo{"root", 0, 0, 96, 32};
};

// Only the left-top corner carries over. Width and height are dropped, and negative coordinates
// pass through unchanged.
TEST(OcrResultsToPoints, EachResultBecomesALabelAtItsLeftTopCorner) {
    auto labels = ocr_results_to_points({text_at("Save", 120, 40, 200, 30), text_at("Open", -5, 7, 1, 1)});
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "Save");
    EXPECT_EQ(labels[0].x, 120);
    EXPECT_EQ(labels[0].y, 40);
    EXPECT_EQ(labels[1].text, "Open");
    EXPECT_EQ(labels[1].x, -5);
    EXPECT_EQ(labels[1].y, 7);
}

TEST(OcrScreen, ReadsTheFirstScreenOnly) {
    auto engine = std::make_shared<ListedEngine>(std::vector{text_at("Calculator", 12, 3, 80, 20)});
    OcrEngineCell cell([engine] { return engine; });
    FakeCapture capture;
    // Only "first" is grabbed, and the engine sees its 64-pixel width, so just one screen is read.
    auto labels = ocr_screen(cell, capture);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, "Calculator");
    EXPECT_EQ(labels[0].x, 12);
    EXPECT_EQ(capture.grabbed, std::vector<std::string>{"first"});
    EXPECT_EQ(engine->last_width, 64u);
}

// ocr_screen reads the first screen as listed, even when another sits at the origin. Each point is
// that screen's origin plus the text position: 1920 + 700 = 2620 and -200 + 160 = -40.
TEST(OcrScreen, PointsCarryTheOriginOfTheScreenThatWasRead) {
    auto engine = std::make_shared<ListedEngine>(std::vector{text_at("Save report", 700, 160, 120, 24)});
    OcrEngineCell cell([engine] { return engine; });
    FakeCapture capture;
    capture.listed = {{"right", 1920, -200, 64, 32}, {"left", 0, 0, 64, 32}};
    auto labels = ocr_screen(cell, capture);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].x, 2620);
    EXPECT_EQ(labels[0].y, -40);
    EXPECT_EQ(capture.grabbed, std::vector<std::string>{"right"});
}

// name becomes the test-name suffix, listed is the input, and order is the expected screen names
// after reordering.
struct FirstScreenCase {
    const char* name;
    std::vector<platform::ScreenInfo> listed;
    std::vector<std::string> order;
};

class FirstScreen : public ::testing::TestWithParam<FirstScreenCase> {};

TEST_P(FirstScreen, TheOneAtTheOriginElseThePrimaryElseTheFirstListed) {
    auto screens = GetParam().listed;
    // Reorders in place. Only the chosen screen moves; the rest keep their relative order, as the
    // first case shows with c, a, b.
    platform::put_first_screen_first(screens);
    std::vector<std::string> names;
    for (const auto& s : screens) names.push_back(s.name);
    EXPECT_EQ(names, GetParam().order);
}

// The sixth field marks a screen as primary. In the first case, c at 0,0 wins over the primary a.
// An empty list stays empty.
INSTANTIATE_TEST_SUITE_P(
    Monitors, FirstScreen,
    ::testing::Values(
        FirstScreenCase{"origin_beats_primary",
                        {{"a", 1920, 0, 1920, 1080, true}, {"b", 3840, 0, 10, 10}, {"c", 0, 0, 1920, 1080}},
                        {"c", "a", "b"}},
        FirstScreenCase{"primary_when_none_at_origin",
                        {{"a", 0, 120, 1920, 1080}, {"b", 1920, 0, 1920, 1080, true}},
                        {"b", "a"}},
        FirstScreenCase{"first_listed_otherwise", {{"a", 0, 120, 10, 10}, {"b", 1920, 0, 10, 10}}, {"a", "b"}},
        FirstScreenCase{"none", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OcrScreen, EveryFailureGivesAnEmptyListForThatCallOnly) {
    auto engine = std::make_shared<ListedEngine>(std::vector{text_at("Calculator", 12, 3, 80, 20)});
    OcrEngineCell cell([engine] { return engine; });
    // spoil breaks one step of the capture or the engine. engine_calls is how often recognition
    // may run: failures before recognition must not reach the engine at all.
    struct Case {
        const char* what;
        void (*spoil)(FakeCapture&, ListedEngine&);
        int engine_calls;
    };
    const Case cases[] = {
        {"listing fails", [](FakeCapture& c, ListedEngine&) { c.screens_fail = true; }, 0},
        {"no screen", [](FakeCapture& c, ListedEngine&) { c.listed.clear(); }, 0},
        {"grab fails", [](FakeCapture& c, ListedEngine&) { c.grab_fails = true; }, 0},
        {"buffer one byte short", [](FakeCapture& c, ListedEngine&) { c.short_by = 1; }, 0},
        {"recognition fails", [](FakeCapture&, ListedEngine& e) { e.fail = true; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCapture capture;
        // The engine is shared by every case, so its failure flag and call count are reset before
        // each one.
        engine->fail = false;
        engine->calls = 0;
        c.spoil(capture, *engine);
        EXPECT_TRUE(ocr_screen(cell, capture).empty());
        EXPECT_EQ(engine->calls, c.engine_calls);
        // The next call tries again.
        FakeCapture good;
        engine->fail = false;
        EXPECT_EQ(ocr_screen(cell, good).size(), 1u);
    }
}

struct RectCase {
    const char* what;
    platform::ScreenInfo rect;
    // Optional, so each case can state either the exact rectangle it expects to be grabbed or that
    // nothing is grabbed.
    std::optional<platform::ScreenInfo> grabbed;  // x, y, width, height; none: nothing grabbed
};

class OcrDesktopRect : public ::testing::TestWithParam<RectCase> {};

// Only the part on the desktop is grabbed, and what is read there comes back at desktop pixels.
TEST_P(OcrDesktopRect, GrabsThePartOnTheDesktopAndShiftsThePhrasesByItsOrigin) {
    RecognizedText send = text_at("Send invoice", 3, 4, 20, 8);
    // Corners run left-top, right-top, right-bottom, left-bottom. Every corner, not just the rect,
    // is expected to shift by the grabbed part's origin.
    send.corners = {{{3, 4}, {22, 4}, {22, 11}, {3, 11}}};
    auto engine = std::make_shared<ListedEngine>(std::vector{send});
    OcrEngineCell cell([engine] { return engine; });
    FakeCapture capture;
    auto read = ocr_desktop_rect(cell, capture, GetParam().rect);
    const auto& want = GetParam().grabbed;
    if (!want) {
        EXPECT_TRUE(read.empty());
        EXPECT_TRUE(capture.grabbed_rects.empty());
        return;
    }
    ASSERT_EQ(capture.grabbed_rects.size(), 1u);
    const platform::ScreenInfo& got = capture.grabbed_rects[0];
    EXPECT_EQ(std::vector({got.x, got.y}), std::vector({want->x, want->y}));
    EXPECT_EQ(std::vector({got.width, got.height}), std::vector({want->width, want->height}));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].text, "Send invoice");
    EXPECT_EQ(read[0].rect.left, want->x + 3);
    EXPECT_EQ(read[0].rect.top, want->y + 4);
    EXPECT_EQ(read[0].rect.width, 20u);
    EXPECT_EQ(read[0].corners[2].x, want->x + 22);
    EXPECT_EQ(read[0].corners[2].y, want->y + 11);
}

// All cases clip against the 96 × 32 desktop. For example, -10,-5 at 30 × 20 clips to 0,0 at 20 ×
// 15. 80,20 at 50 × 50 clips to 16 × 12, because 96 − 80 = 16 and 32 − 20 = 12. A rect starting at
// x 96, or one of zero width, grabs nothing.
INSTANTIATE_TEST_SUITE_P(
    Rects, OcrDesktopRect,
    ::testing::Values(RectCase{"inside", {"w", 10, 5, 30, 20}, platform::ScreenInfo{"", 10, 5, 30, 20}},
                      RectCase{"over_the_left_top", {"w", -10, -5, 30, 20}, platform::ScreenInfo{"", 0, 0, 20, 15}},
                      RectCase{"over_the_right_bottom", {"w", 80, 20, 50, 50}, platform::ScreenInfo{"", 80, 20, 16, 12}},
                      RectCase{"past_the_right", {"w", 96, 0, 10, 10}, std::nullopt},
                      RectCase{"empty", {"w", 10, 10, 0, 10}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(OcrDesktopRect, ATallRectangleIsReadInOverlappingBandsTopToBottom) {
    auto engine = std::make_shared<ListedEngine>(std::vector{text_at("Send", 3, 4, 20, 8)});
    OcrEngineCell cell([engine] { return engine; });
    FakeCapture capture;
    // The desktop is enlarged so the 500-tall rect fits without clipping and only the banding is
    // tested.
    capture.whole = platform::ScreenInfo{"root", 0, 0, 100, 600};
    auto read = ocr_desktop_rect(cell, capture, {"w", 10, 50, 40, 500});
    std::vector<std::vector<std::int64_t>> bands;
    for (const auto& g : capture.grabbed_rects) bands.push_back({g.x, g.y, g.width, g.height});
    // Bands are 200 tall and start every 140 pixels, so neighbours overlap by 60: 50, 190, 330 and
    // 470. The last band is cut to end at 550, giving 80.
    EXPECT_EQ(bands, (std::vector<std::vector<std::int64_t>>{
                         {10, 50, 40, 200}, {10, 190, 40, 200}, {10, 330, 40, 200}, {10, 470, 40, 80}}));
    std::vector<std::int32_t> lefts, text_tops;
    for (const auto& t : read) {
        lefts.push_back(t.rect.left);
        text_tops.push_back(t.rect.top);
    }
    EXPECT_EQ(lefts, (std::vector<std::int32_t>{13, 13, 13, 13}));
    // The engine returns the same phrase for every band, and all four come back, each shifted to
    // its band's top plus 4. No phrases are merged across bands here.
    EXPECT_EQ(text_tops, (std::vector<std::int32_t>{54, 194, 334, 474}));
    // A reading that fails gives nothing.
    FakeCapture failing;
    failing.whole = capture.whole;
    // With recognition failing, the banded read gives an empty result.
    engine->fail = true;
    EXPECT_TRUE(ocr_desktop_rect(cell, failing, {"w", 10, 50, 40, 500}).empty());
}

// A missing engine, an unknown desktop and a short picture each give an empty result, and none of
// them reaches the engine. The final call then shows the same cell still reads normally.
TEST(OcrDesktopRect, WithoutAnEngineOrADesktopSizeOrAPictureNothingIsRead) {
    auto engine = std::make_shared<ListedEngine>(std::vector{text_at("Save", 1, 1, 5, 5)});
    OcrEngineCell with_engine([engine] { return engine; });
    OcrEngineCell without([]() -> std::shared_ptr<OcrEngine> { return nullptr; });
    const platform::ScreenInfo rect{"w", 0, 0, 20, 20};
    FakeCapture capture;
    EXPECT_TRUE(ocr_desktop_rect(without, capture, rect).empty());
    FakeCapture unknown;
    unknown.whole.reset();
    EXPECT_TRUE(ocr_desktop_rect(with_engine, unknown, rect).empty());
    FakeCapture short_buffer;
    short_buffer.short_by = 1;
    EXPECT_TRUE(ocr_desktop_rect(with_engine, short_buffer, rect).empty());
    EXPECT_EQ(engine->calls, 0);
    EXPECT_EQ(ocr_desktop_rect(with_engine, capture, rect).size(), 1u);
}

// The null result is kept: three reads build only once, and none of them grabs, so the engine is
// obtained before any capture. The one-second bound shows a failed build adds no waiting on later
// calls.
TEST(OcrEngineCell, AFailedBuildIsKeptAndNeverTriedAgain) {
    std::atomic<int> builds{0};
    OcrEngineCell cell([&]() -> std::shared_ptr<OcrEngine> {
        ++builds;
        return nullptr;
    });
    FakeCapture capture;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ocr_screen(cell, capture).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(capture.grabbed.empty());
}

// An exception from the builder is absorbed by the cell, get() returns null, and the builder is
// not run again.
TEST(OcrEngineCell, AThrowingBuildCountsAsFailedAndIsNotRetried) {
    std::atomic<int> builds{0};
    OcrEngineCell cell([&]() -> std::shared_ptr<OcrEngine> {
        ++builds;
        throw std::runtime_error("model unreadable");
    });
    EXPECT_EQ(cell.get(), nullptr);
    EXPECT_EQ(cell.get(), nullptr);
    EXPECT_EQ(builds, 1);
}

TEST(OcrEngineCell, CallersArrivingDuringTheBuildWaitForItAndShareOneEngine) {
    std::atomic<int> builds{0};
    std::atomic<bool> release{false}, second_done{false};
    auto engine = std::make_shared<ListedEngine>(std::vector<RecognizedText>{});
    OcrEngineCell cell([&]() -> std::shared_ptr<OcrEngine> {
        ++builds;
        // Holds the build open until released, giving up after about 5 seconds (2500 × 2 ms).
        for (int i = 0; i < 2500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return engine;
    });
    std::shared_ptr<OcrEngine> a, b;
    std::thread first([&] { a = cell.get(); });
    // Waits until the first thread is inside the builder, so the second caller is certain to
    // arrive mid-build.
    for (int i = 0; i < 2500 && builds == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(builds, 1);
    std::thread second([&] {
        b = cell.get();
        second_done = true;
    });
    // Gives a non-waiting second caller time to finish. If second_done is set here, get() returned
    // without waiting for the build.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(second_done) << "the second caller did not wait for the build";
    release = true;
    first.join();
    second.join();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(a, engine);
    EXPECT_EQ(b, engine);
}

TEST(OcrEngineCell, TheProgramsTwoReadersAreSeparateCells) {
    // The profile directory does not exist, yet both readers must be set and must not compare
    // equal, so each reader has its own cell.
    const core::Desktop desktop = commands::program_desktop({}, core::DataDir::under("/nonexistent/pv-profile"));
    ASSERT_TRUE(desktop.replay_text);
    ASSERT_TRUE(desktop.postprocess_text);
    EXPECT_NE(desktop.replay_text, desktop.postprocess_text);
}

}  // namespace
}  // namespace pv::test
