// Text recognition with the real engine on real rendered text: a GTK window of our own with
// known words on a private Xvfb, read off the live screen, off a stored frame, and off the
// frames of a recording made through the headless driver.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <thread>

#include "ai/screen_text.hpp"
#include "common/files.hpp"
#include "desktop/processes.hpp"
#include "desktop_rig.hpp"
#include "desktop/text_scene.hpp"
#include "platform/linux/screen_capture_x11.hpp"
#include "recording/frame_image.hpp"
#include "recording/temp_dir.hpp"

namespace pv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kPlaced[] = {"Calculator", "Save report", "Network", "Open folder"};

class OcrDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<PrivateXServer>(1920, 1080);
        PV_REQUIRE_RIG(!server_->display().empty(), "Xvfb");
        // The screen capture opens the display named here.
        setenv("DISPLAY", server_->display().c_str(), 1);
    }
    std::unique_ptr<TextScene> scene(const std::string& name) {
        auto s = std::make_unique<TextScene>(PV_TEXT_WINDOW, name, server_->display());
        EXPECT_TRUE(s->ready()) << "the " << name << " window did not come up";
        return s;
    }
    platform::RgbaImage grab() {
        platform::linux_impl::X11ScreenCapture capture;
        auto screens = capture.screens();
        EXPECT_TRUE(screens && !screens->empty());
        if (!screens || screens->empty()) return {};
        auto g = capture.grab(screens->front());
        EXPECT_TRUE(g.ok());
        return g ? std::move(*g) : platform::RgbaImage{};
    }

    std::unique_ptr<PrivateXServer> server_;
};

// The label with exactly that text, or null.
const ai::ScreenLabel* find_label(const std::vector<ai::ScreenLabel>& labels, const std::string& text) {
    for (const auto& l : labels)
        if (l.text == text) return &l;
    return nullptr;
}

TEST_F(OcrDesktop, TheLiveScreenGivesEachWordAtTheCornerWhereItWasDrawn) {
    auto window = scene("labels");
    ASSERT_TRUE(window->ready());
    platform::linux_impl::X11ScreenCapture capture;
    ai::OcrEngineCell cell;
    auto labels = ai::ocr_screen(cell, capture);
    for (const char* text : kPlaced) {
        SCOPED_TRACE(text);
        const ShownText* drawn = window->find(text);
        ASSERT_NE(drawn, nullptr);
        const ai::ScreenLabel* found = find_label(labels, text);
        ASSERT_NE(found, nullptr);
        EXPECT_NEAR(found->x, drawn->x, 3);
        EXPECT_NEAR(found->y, drawn->y, 3);
    }
}

TEST_F(OcrDesktop, ABlankScreenGivesNoText) {
    auto window = scene("blank");
    ASSERT_TRUE(window->ready());
    platform::linux_impl::X11ScreenCapture capture;
    ai::OcrEngineCell cell;
    EXPECT_TRUE(ai::ocr_screen(cell, capture).empty());
}

TEST_F(OcrDesktop, AStoredFrameGivesEachWordNearItsPlaceOnTheFrameAlsoToTwoCallersAtOnce) {
    auto window = scene("labels");
    ASSERT_TRUE(window->ready());
    auto jpeg = recording::make_frame_jpeg(grab());
    ASSERT_TRUE(jpeg.ok());
    auto frame = recording::decode_jpeg_rgba(*jpeg);
    ASSERT_TRUE(frame.ok());
    ASSERT_EQ(frame->width, 1280u);
    auto engine = ai::init_ocr_engine();
    ASSERT_NE(engine, nullptr);
    auto results = engine->recognize(*frame);
    ASSERT_TRUE(results.ok()) << results.error();
    auto labels = ai::ocr_results_to_points(*results);
    for (const char* text : kPlaced) {
        SCOPED_TRACE(text);
        const ShownText* drawn = window->find(text);
        const ai::ScreenLabel* found = find_label(labels, text);
        ASSERT_NE(found, nullptr);
        // The frame is the screen scaled by 2/3.
        EXPECT_NEAR(found->x, drawn->x * 2.0 / 3.0, 3);
        EXPECT_NEAR(found->y, drawn->y * 2.0 / 3.0, 3);
    }
    // Two callers at once, as two post-processing runs may be: each reads what one alone reads.
    std::vector<ai::ScreenLabel> both[2];
    std::thread other([&] { both[1] = ai::ocr_results_to_points(engine->recognize(*frame).value()); });
    both[0] = ai::ocr_results_to_points(engine->recognize(*frame).value());
    other.join();
    for (const auto& got : both) {
        ASSERT_EQ(got.size(), labels.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, labels[i].text);
            EXPECT_EQ(got[i].x, labels[i].x);
            EXPECT_EQ(got[i].y, labels[i].y);
        }
    }
}

TEST_F(OcrDesktop, ARecordingStoppedThroughTheDriverEndsWithItsClicksLabelled) {
    TempDir home;
    auto window = scene("labels");
    ASSERT_TRUE(window->ready());
    std::map<std::string, std::string> env{{"HOME", home.path().string()}, {"DISPLAY", server_->display()}};
    LineChild pv({PV_INVOKE}, env);
    auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xdotool");
        ASSERT_EQ(run_tool(args, {{"DISPLAY", server_->display()}}), 0);
    };
    ASSERT_EQ(pv.ask(R"({"cmd":"start_session","args":{"taskHint":null}})"), R"({"ok":null})");
    fs::path session;
    for (const auto& e : fs::directory_iterator(home.path() / "Parvolin" / "sessions")) session = e.path();
    auto log = [&] { return read_file(session / "events.jsonl").value_or(""); };
    // The input listener is up once a key reaches the log.
    ASSERT_TRUE(wait_until(
        [&] {
            xdo({"key", "Escape"});
            return log().find("Escape") != std::string::npos;
        },
        10s));
    ASSERT_EQ(pv.ask(R"({"cmd":"capture_frame"})"), R"({"ok":1})");
    const ShownText* target = window->find("Save report");
    ASSERT_NE(target, nullptr);
    // A click a little right of and below the word's corner, then a key so the click is not the
    // last event (the last one falls after every frame's slice).
    xdo({"mousemove", std::to_string(target->x + 30), std::to_string(target->y + 8), "click", "1"});
    ASSERT_TRUE(wait_until([&] { return log().find("\"Click\"") != std::string::npos; }, 5s));
    xdo({"key", "Escape"});
    ASSERT_TRUE(wait_until([&] { return log().rfind("Escape") > log().find("\"Click\""); }, 5s));
    auto stopped = pv.ask(R"({"cmd":"stop_session","args":{}})");
    ASSERT_TRUE(stopped && stopped->rfind(R"({"ok":{"id":)", 0) == 0) << stopped.value_or("no reply");
    ASSERT_TRUE(wait_until([&] { return pv.ask(R"({"cmd":"get_processing_status","args":{}})") == R"({"ok":false})"; },
                           60s));
    std::string text = log();
    EXPECT_EQ(text.back(), '}') << "the rewritten log ends without a line feed";
    EXPECT_NE(text.find(R"("button":"left","label":"Save report","ts":)"), std::string::npos) << text;
}

}  // namespace
}  // namespace pv::test
