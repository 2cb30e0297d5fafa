// The frame work of post-processing over prepared session folders: real JPEG frames made here,
// a fake engine that answers by the frame's colour, a fake model server.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ai/screen_text.hpp"
#include "common/files.hpp"
#include "core/app_state.hpp"
#include "core/data_dir.hpp"
#include "learning/frame_work.hpp"
#include "learning/pattern_store.hpp"
#include "learning/postprocess.hpp"
#include "learning/stop_session.hpp"
#include "recording/frame_image.hpp"
#include "recording/session_files.hpp"

#include "../recording/forged_jpeg.hpp"

namespace pv::test {
namespace {

using learning::BehaviorPattern;
using learning::FrameWorkPorts;
using learning::parse_behavior_pattern;
using learning::pattern_file_path;
using learning::patterns_dir;
using learning::postprocess_session;
using learning::postprocess_steps_of;
using learning::PostprocessSteps;
using learning::stop_session_with;
using learning::StoppedSession;

namespace fs = std::filesystem;

// Frame k is filled with red 20k + 10, so its colour names it after a JPEG round trip.
int frame_key(const platform::RgbaImage& img) { return img.pixels.empty() ? -1 : img.pixels[0] / 20; }

// Stands in for the OCR engine and tells images apart only by frame_key. Each test decides what a
// frame or crop reads by the colour key it was drawn with, makes chosen keys fail, and counts how
// often each key was asked.
class ColourEngine : public ai::OcrEngine {
public:
    // The call is counted before the failure check, so failing keys still show up in calls. A key
    // never given texts returns an empty list, since texts[key] inserts one, and an image with no
    // pixels maps to key -1.
    Result<std::vector<ai::RecognizedText>> recognize(const platform::RgbaImage& image) override {
        int key = frame_key(image);
        ++calls[key];
        if (failing.count(key)) return make_error("recognition failed");
        return texts[key];
    }
    // Texts accumulate per key in the order put. Each box is 40 x 12 at (left, top) in the pixels
    // of whichever image is recognised, frame or crop, so tests place text by its left/top corner.
    void put(int key, std::string text, std::int32_t left, std::int32_t top) {
        ai::RecognizedText r;
        r.text = std::move(text);
        r.rect = {left, top, 40, 12};
        texts[key].push_back(r);
    }
    std::map<int, std::vector<ai::RecognizedText>> texts;
    std::set<int> failing;
    // Keyed like texts; tests read calls[0] to tell whether the frame itself was recognised, as
    // opposed to a crop drawn with another key.
    std::map<int, int> calls;
};

// Every test gets a fresh temporary folder as the session folder, with the data dir under it. The
// ports hand out engine_, report vision_model_ and record each description request in described_.
class FrameWork : public ::testing::Test {
protected:
    // Loops rerun TearDown then SetUp to start a case over. That replaces the folder, the data dir
    // and the engine, but vision_model_, described_ and silent_frame_ keep their values, so a case
    // that needs them reset sets them itself.
    void SetUp() override {
        char tmpl[] = "/tmp/pv-frames-XXXXXX";
        // mkdtemp fills in the XXXXXX of tmpl in place, so tmpl names the folder only after this
        // succeeds; ASSERT here ends SetUp early on failure.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        data_ = core::DataDir::under(dir_);
        engine_ = std::make_shared<ColourEngine>();
        // The lambda reads engine_ at each call rather than copying it now, so it hands out the
        // engine of the latest SetUp.
        ports_.engine = [this]() -> std::shared_ptr<ai::OcrEngine> { return engine_; };
        // vision_model_ is nullopt unless a test sets it, which stands for no vision model found.
        ports_.find_vision_model = [this] { return vision_model_; };
        ports_.describe = [this](const fs::path& frame, const std::string& model) -> std::optional<std::string> {
            described_.push_back(frame.filename().string() + " " + model);
            if (frame.filename() == silent_frame_) return std::nullopt;
            return "A window showing " + frame.filename().string();
        };
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a missing folder from throwing, which matters because
        // loops call TearDown themselves and gtest calls it again at the end.
        fs::remove_all(dir_, ec);
    }
    // A JPEG of the colour of key k.
    static std::string picture(int k, std::uint32_t width, std::uint32_t height) {
        // Every byte starts at 200, then the red byte of each pixel becomes 20k + 10. For k = 5
        // that is 110, and frame_key gives 110 / 20 = 5, leaving 10 of slack for JPEG error either
        // way. An encode failure yields an empty string, which is then written as an empty file.
        recording::RgbImage img;
        img.width = width;
        img.height = height;
        // The width is widened to size_t before multiplying, so width * height * 3 is not computed
        // in 32 bits.
        img.pixels.assign(std::size_t{img.width} * img.height * 3, 200);
        for (std::size_t i = 0; i < img.pixels.size(); i += 3) img.pixels[i] = static_cast<std::uint8_t>(20 * k + 10);
        auto jpeg = recording::encode_jpeg(img, recording::kFrameQuality);
        return jpeg.ok() ? *jpeg : std::string();
    }
    // frame_<n>.jpg of the colour of key k, 1280 x 720 like recorded frames.
    void frame(std::uint64_t n, int k) {
        // frame_file_name(n) gives names such as frame_0001.jpg, the ones the description tests
        // below expect.
        ASSERT_TRUE(write_file_atomic(dir_ / recording::frame_file_name(n),
                                      picture(k, recording::kFrameWidth, recording::kFrameHeight))
                        .ok());
    }
    // A click crop of 800 x 400 of the colour of key k, under the given file name.
    void crop(const std::string& name, int k) { ASSERT_TRUE(write_file_atomic(dir_ / name, picture(k, 800, 400)).ok()); }
    // The label goes in as raw JSON text, so callers pass "null" or a quoted string.
    // std::to_string of a double writes six decimals, so 699.9 becomes 699.900000.
    static std::string click(std::uint64_t ts, double x, double y, const char* label = "null") {
        return "{\"type\":\"Click\",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
               ",\"button\":\"left\",\"ts\":" + std::to_string(ts) + ",\"label\":" + label + "}\n";
    }
    // The label of each line of the rewritten log, as its JSON text ("null" when none).
    std::vector<std::string> labels() const {
        // Splits at '\n', taking the last line even without one, and cuts the text between
        // "label": and the next comma. Sorted keys put "ts" after the label, so a comma follows
        // it. For "label":"Save","ts":1500 this gives "Save" in quotes; a line without the key
        // gives "-".
        std::vector<std::string> out;
        std::string text = log();
        for (std::size_t at = 0; at < text.size();) {
            std::size_t lf = text.find('\n', at);
            if (lf == std::string::npos) lf = text.size();
            std::string line = text.substr(at, lf - at);
            auto k = line.find("\"label\":");
            out.push_back(k == std::string::npos ? "-" : line.substr(k + 8, line.find(',', k) - k - 8));
            at = lf + 1;
        }
        return out;
    }
    // Replaces the whole log, which lets a test rerun with the same events after a run has
    // rewritten them.
    void events(const std::string& text) { ASSERT_TRUE(write_file_atomic(events_path(), text).ok()); }
    // The geometry is left, top, width and height of the captured screen. The cases below show
    // frame pixels scaled by screen size over frame size and shifted by the screen's left.
    void capture(recording::CaptureGeometry g) { ASSERT_TRUE(recording::write_capture_geometry(dir_, g).ok()); }
    fs::path events_path() const { return dir_ / recording::kEventsFileName; }
    // "<missing>" makes an absent log compare unequal to any written one.
    std::string log() const { return read_file(events_path()).value_or("<missing>"); }
    // Runs the frame work with no pattern id, so only the log and descriptions are touched.
    void run() { label_and_describe_frames(data_, dir_, ports_); }

    fs::path dir_;
    core::DataDir data_;  // where a session's pattern is looked up
    std::shared_ptr<ColourEngine> engine_;
    FrameWorkPorts ports_;
    std::optional<std::string> vision_model_;
    std::vector<std::string> described_;
    // The file name whose description request answers nothing; empty matches no frame.
    std::string silent_frame_;
};

TEST_F(FrameWork, LabelsClicksAtScreenPixelsAndRewritesEveryLineWithSortedKeys) {
    frame(1, 0);
    capture({0, 0, 1920, 1080});
    engine_->put(0, "Save", 100, 50);  // frame pixels; (150, 75) on the screen
    // "Origin" is at the frame's corner, about 168 screen pixels from (150, 75), so it loses to
    // "Save" there. It is what the right click with no x or y gets.
    engine_->put(0, "Origin", 0, 0);
    events(
        "{\"type\":\"Key\",\"key\":\"a\",\"ts\":1000}\n"
        "not json\n"
        "{\"type\":\"Click\",\"x\":150.0,\"y\":75.0,\"button\":\"left\",\"ts\":1500,\"label\":null}\n"
        "{\"type\":\"Click\",\"x\":150.0,\"y\":75.0,\"button\":\"left\",\"ts\":1600,\"label\":\"Keep\"}\n"
        "{\"type\":\"Click\",\"button\":\"right\",\"ts\":1700,\"label\":\"\"}\n"
        "{\"type\":\"Click\",\"x\":151,\"y\":76,\"button\":\"left\",\"ts\":1750,\"label\":7}\n"
        "{\"type\":\"Click\",\"x\":152.5,\"y\":77.0,\"button\":\"left\",\"ts\":1760}\n"
        "{\"type\":\"Scroll\",\"delta\":-1,\"ts\":1800}\n"
        "{\"type\":\"WindowChange\",\"title\":\"Inbox\\r - Mail\",\"url\":null,\"ts\":2000}\n");
    run();
    EXPECT_EQ(log(),
              "{\"key\":\"a\",\"ts\":1000,\"type\":\"Key\"}\n"
              "{\"button\":\"left\",\"label\":\"Save\",\"ts\":1500,\"type\":\"Click\",\"x\":150.0,\"y\":75.0}\n"
              "{\"button\":\"left\",\"label\":\"Keep\",\"ts\":1600,\"type\":\"Click\",\"x\":150.0,\"y\":75.0}\n"
              "{\"button\":\"right\",\"label\":\"Origin\",\"ts\":1700,\"type\":\"Click\"}\n"
              "{\"button\":\"left\",\"label\":\"Save\",\"ts\":1750,\"type\":\"Click\",\"x\":151,\"y\":76}\n"
              "{\"button\":\"left\",\"label\":\"Save\",\"ts\":1760,\"type\":\"Click\",\"x\":152.5,\"y\":77.0}\n"
              "{\"delta\":-1,\"ts\":1800,\"type\":\"Scroll\"}\n"
              "{\"title\":\"Inbox\\u000d - Mail\",\"ts\":2000,\"type\":\"WindowChange\",\"url\":null}");
}

// Each case places "Save" at frame (100, 50) and clicks 149.9 below, 150.0 below and 149.9 above
// where that corner lands on the screen. The first and third clicks are labelled; the one at
// exactly 150 is not.
TEST_F(FrameWork, ALabelIsTakenOnlyCloserThan150ScreenPixels) {
    struct Case {
        const char* what;
        std::optional<recording::CaptureGeometry> capture;
        double text_x, text_y;  // where the frame's text lands on the screen
    };
    // In the last case the scale is 2560 / 1280 = 2 and the screen starts at x 1920, so (100, 50)
    // lands at (1920 + 200, 100).
    const Case cases[] = {
        {"no capture.json: frame pixels as they are", std::nullopt, 100, 50},
        {"the frame's own size", recording::CaptureGeometry{0, 0, 1280, 720}, 100, 50},
        {"a 1920 x 1080 screen", recording::CaptureGeometry{0, 0, 1920, 1080}, 150, 75},
        {"a 2560 x 1440 screen right of another", recording::CaptureGeometry{1920, 0, 2560, 1440}, 2120, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // TearDown then SetUp gives each case a fresh folder and engine.
        TearDown();
        SetUp();
        frame(1, 0);
        if (c.capture) capture(*c.capture);
        engine_->put(0, "Save", 100, 50);
        auto click = [&](std::uint64_t ts, double dy) {
            return "{\"type\":\"Click\",\"x\":" + std::to_string(c.text_x) + ",\"y\":" + std::to_string(c.text_y + dy) +
                   ",\"button\":\"left\",\"ts\":" + std::to_string(ts) + ",\"label\":null}\n";
        };
        events(click(1000, 149.9) + click(1001, 150.0) + click(1002, -149.9) + "{\"type\":\"Key\",\"key\":\"a\",\"ts\":2000}\n");
        run();
        std::string text = log();
        std::vector<std::string> lines;
        // at <= size makes a log with a final newline yield an extra empty line, so the check for
        // 4 lines also shows the rewrite ends without one.
        for (std::size_t at = 0, lf; at <= text.size(); at = lf + 1) {
            lf = text.find('\n', at);
            if (lf == std::string::npos) lf = text.size();
            lines.push_back(text.substr(at, lf - at));
        }
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_NE(lines[0].find("\"label\":\"Save\""), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("\"label\":null"), std::string::npos) << lines[1];
        EXPECT_NE(lines[2].find("\"label\":\"Save\""), std::string::npos) << lines[2];
    }
}

TEST_F(FrameWork, EachFrameLabelsTheClicksOfItsOwnTimeSlice) {
    // Ten frames over 1000..41000: slices of 4000 ms, frame k covers [1000 + 4000k, 5000 + 4000k).
    for (int k = 0; k < 10; ++k) {
        frame(static_cast<std::uint64_t>(k + 1), k);
        engine_->put(k, "F" + std::to_string(k), 0, 0);
    }
    std::string log_text;
    // 4999 is the last ms of frame 0 and 5000 the first of frame 1. 36999/37000 is the edge
    // between frames 8 and 9, and 41000 is past the last slice, so it stays null. Text at (0, 0)
    // and clicks at (1, 1) are √2 apart, well inside 150.
    for (std::uint64_t ts : {1000, 4999, 5000, 36999, 37000, 41000})
        log_text += "{\"type\":\"Click\",\"x\":1,\"y\":1,\"button\":\"left\",\"ts\":" + std::to_string(ts) + ",\"label\":null}\n";
    events(log_text);
    run();
    std::string expected;
    const char* labels[] = {"\"F0\"", "\"F0\"", "\"F1\"", "\"F8\"", "\"F9\"", "null"};
    std::uint64_t times[] = {1000, 4999, 5000, 36999, 37000, 41000};
    for (int i = 0; i < 6; ++i) {
        if (i) expected += "\n";
        expected += "{\"button\":\"left\",\"label\":" + std::string(labels[i]) + ",\"ts\":" + std::to_string(times[i]) +
                    ",\"type\":\"Click\",\"x\":1,\"y\":1}";
    }
    EXPECT_EQ(log(), expected);
}

TEST_F(FrameWork, EventsAllAtOneTimeAreLabelledOnlyWhenTheSliceIsNotEmpty) {
    const std::string one_click = "{\"type\":\"Click\",\"x\":1,\"y\":1,\"button\":\"left\",\"ts\":5000,\"label\":null}\n";
    // One frame: the span of 1 ms is its slice.
    frame(1, 0);
    engine_->put(0, "Only", 0, 0);
    events(one_click);
    run();
    EXPECT_EQ(log(), "{\"button\":\"left\",\"label\":\"Only\",\"ts\":5000,\"type\":\"Click\",\"x\":1,\"y\":1}");
    // Two frames: slices of 0 ms label nothing, but the log is still rewritten.
    frame(2, 1);
    engine_->put(1, "Other", 0, 0);
    // The log is written again because the first run rewrote it with "Only".
    events(one_click);
    run();
    EXPECT_EQ(log(), "{\"button\":\"left\",\"label\":null,\"ts\":5000,\"type\":\"Click\",\"x\":1,\"y\":1}");
}

// The log must stay byte for byte, trailing newline included, and no description may be requested
// even though a vision model is set.
TEST_F(FrameWork, SessionsWithoutEngineFramesOrTimedEventsAreLeftAsTheyAre) {
    const std::string timed = "{\"type\":\"Click\",\"x\":1,\"y\":1,\"button\":\"left\",\"ts\":5,\"label\":null}\n";
    // A negative ts and a fractional ts are both not counted as a time.
    const std::string untimed = "{\"type\":\"Click\",\"x\":1,\"y\":1,\"button\":\"left\",\"ts\":-5,\"label\":null}\n"
                                "{\"type\":\"Key\",\"key\":\"a\",\"ts\":1.5}\n";
    vision_model_ = "moondream";
    struct Case {
        const char* what;
        bool with_frame;
        std::string log;
        bool engine;
    };
    const Case cases[] = {
        {"no frames", false, timed, true},
        {"no event with a time", true, untimed, true},
        {"no engine", true, timed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        vision_model_ = "moondream";
        if (c.with_frame) frame(1, 0);
        engine_->put(0, "Save", 0, 0);
        // A port that yields a null pointer is how no engine is modelled.
        if (!c.engine) ports_.engine = [] { return std::shared_ptr<ai::OcrEngine>(); };
        events(c.log);
        run();
        EXPECT_EQ(log(), c.log);
        // described_ is not cleared by SetUp, so this also shows no earlier case asked for a
        // description.
        EXPECT_TRUE(described_.empty());
    }
    // No events log at all: nothing is created.
    TearDown();
    SetUp();
    frame(1, 0);
    run();
    EXPECT_FALSE(fs::exists(events_path()));
}

// Frames 1 to 3 split 0..300 into slices of 100 ms. Frame 1 cannot be decoded and frame 2 (key 1)
// fails recognition, so only ts 200 in frame 3's slice gets "T2", and ts 300 falls past the last
// slice. Clicks written without a label stay without one rather than gaining "label":null.
TEST_F(FrameWork, AFrameThatCannotBeReadOrRecognisedLabelsNothingAndTheOthersGoOn) {
    // Raw text under a frame name, so decoding fails.
    ASSERT_TRUE(write_file_atomic(dir_ / "frame_0001.jpg", "not a jpeg").ok());
    frame(2, 1);
    frame(3, 2);
    engine_->failing = {1};
    for (int k = 0; k < 3; ++k) engine_->put(k, "T" + std::to_string(k), 0, 0);
    vision_model_ = "moondream";
    std::string log_text;
    for (int ts : {0, 100, 200, 300})
        log_text += "{\"type\":\"Click\",\"x\":1,\"y\":1,\"button\":\"left\",\"ts\":" + std::to_string(ts) + "}\n";
    events(log_text);
    run();
    EXPECT_EQ(log(),
              "{\"button\":\"left\",\"ts\":0,\"type\":\"Click\",\"x\":1,\"y\":1}\n"
              "{\"button\":\"left\",\"ts\":100,\"type\":\"Click\",\"x\":1,\"y\":1}\n"
              "{\"button\":\"left\",\"label\":\"T2\",\"ts\":200,\"type\":\"Click\",\"x\":1,\"y\":1}\n"
              "{\"button\":\"left\",\"ts\":300,\"type\":\"Click\",\"x\":1,\"y\":1}");
    // Every frame is still described.
    EXPECT_EQ(described_, (std::vector<std::string>{"frame_0001.jpg moondream", "frame_0002.jpg moondream",
                                                    "frame_0003.jpg moondream"}));
}

// Pictures that are not the session's own or would cost a screen's worth of memory many times
// over are skipped one by one: a link out, a FIFO (which would block the run), a link to
// /dev/zero, headers of 20000 x 20000 and 65500 x 65500 in 15 kB, and one larger than twice the
// captured screen. Only the frame that reads is labelled.
TEST_F(FrameWork, FramesThatAreLinksSpecialFilesOrTooLargeAreSkippedAndTheOthersLabelled) {
    // The 800 x 600 screen sets the size bound; per the comment below it is 2560 x 1440, which
    // frame 6 exceeds in width only.
    capture({0, 0, 800, 600});
    // Frame 8 is drawn with key 7 and then moved out of the folder, leaving frames 1 to 7.
    // Followed through the link, frame_0001 would label ts 0 with "T7".
    frame(8, 7);
    fs::path outside = dir_.parent_path() / (dir_.filename().string() + "-outside.jpg");
    fs::rename(dir_ / recording::frame_file_name(8), outside);
    fs::create_symlink(outside, dir_ / "frame_0001.jpg");
    // Opening a FIFO for reading waits for a writer.
    ASSERT_EQ(::mkfifo((dir_ / "frame_0002.jpg").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir_ / "frame_0003.jpg");
    ASSERT_TRUE(write_file_atomic(dir_ / "frame_0004.jpg", forged_jpeg(20000, 20000)).ok());
    ASSERT_TRUE(write_file_atomic(dir_ / "frame_0005.jpg", forged_jpeg(65500, 65500)).ok());
    {
        recording::RgbImage wide;
        wide.width = 2600;  // the bound for an 800 x 600 screen is 2560 x 1440
        wide.height = 100;
        wide.pixels.assign(std::size_t{wide.width} * wide.height * 3, 130);
        // Every byte is 130, which reads as key 130 / 20 = 6, so had this frame been decoded, ts
        // 500 would also get "T6".
        ASSERT_TRUE(write_file_atomic(dir_ / "frame_0006.jpg", recording::encode_jpeg(wide, 75).value()).ok());
    }
    frame(7, 6);
    for (int k = 0; k <= 7; ++k) engine_->put(k, "T" + std::to_string(k), 0, 0);
    vision_model_ = "moondream";
    std::string log_text, want;
    // Eight clicks over seven frames give slices of 100 ms; frame 7 covers [600, 700), so only ts
    // 600 is labelled.
    for (int ts = 0; ts <= 700; ts += 100) {
        std::string at = std::to_string(ts);
        log_text += "{\"type\":\"Click\",\"x\":1,\"y\":1,\"button\":\"left\",\"ts\":" + at + "}\n";
        if (!want.empty()) want += "\n";
        want += ts == 600 ? "{\"button\":\"left\",\"label\":\"T6\",\"ts\":600,\"type\":\"Click\",\"x\":1,\"y\":1}"
                          : "{\"button\":\"left\",\"ts\":" + at + ",\"type\":\"Click\",\"x\":1,\"y\":1}";
    }
    events(log_text);
    run();
    EXPECT_EQ(log(), want);
    // outside lies beside dir_, so TearDown would not remove it.
    fs::remove(outside);
}

TEST_F(FrameWork, DescriptionsAreNumberedByPositionAndNeverRequestedTwice) {
    frame(1, 0);
    // Frame numbers skip 2, but descriptions go by position. frame_0003.jpg is second and maps to
    // frame_0002_desc.txt, which exists, so it is not requested. frame_0004.jpg is third, maps to
    // frame_0003_desc.txt and gets nothing back, so no file is written.
    frame(3, 1);
    frame(4, 2);
    events("{\"type\":\"Key\",\"key\":\"a\",\"ts\":1}\n");
    vision_model_ = "llava";
    // The second frame's description is already there; the third's request gives nothing.
    ASSERT_TRUE(write_file_atomic(dir_ / "frame_0002_desc.txt", "earlier").ok());
    silent_frame_ = "frame_0004.jpg";
    run();
    EXPECT_EQ(described_, (std::vector<std::string>{"frame_0001.jpg llava", "frame_0004.jpg llava"}));
    EXPECT_EQ(read_file(dir_ / "frame_0001_desc.txt").value_or(""), "A window showing frame_0001.jpg");
    EXPECT_EQ(read_file(dir_ / "frame_0002_desc.txt").value_or(""), "earlier");
    EXPECT_FALSE(fs::exists(dir_ / "frame_0003_desc.txt"));
    // No file is named after the frame's own number either.
    EXPECT_FALSE(fs::exists(dir_ / "frame_0004_desc.txt"));
}

// Keys come back sorted and the final newline is dropped even when no model is found.
TEST_F(FrameWork, WithoutAVisionModelTheLogIsStillRewrittenAndNothingIsDescribed) {
    frame(1, 0);
    events("{\"type\":\"Key\",\"ts\":1,\"key\":\"a\"}\n");
    run();
    EXPECT_EQ(log(), "{\"key\":\"a\",\"ts\":1,\"type\":\"Key\"}");
    EXPECT_TRUE(described_.empty());
}

TEST_F(FrameWork, ACropLabelsItsClickAtScreenPixelsFromTheCropsOrigin) {
    // The screen is 1920 x 1080: a frame point would be scaled by 1.5, a crop point never is.
    capture({0, 0, 1920, 1080});
    frame(1, 0);
    engine_->put(0, "FrameText", 730, 360);  // (1095, 540) on the screen, near every click
    // Crops are named click_<ts>_<left>_<top>. A crop's text at (100, 50) plus origin (1000, 500)
    // gives (1100, 550), with no scaling.
    crop("click_1000_1000_500.jpg", 5);
    crop("click_1001_1000_500.jpg", 5);
    crop("click_1002_1000_500.jpg", 5);
    engine_->put(5, "Save", 100, 50);  // (1100, 550) on the screen
    crop("click_1003_0_0.jpg", 6);
    engine_->put(6, "Corner", 10, 10);
    // Against (1100, 550), the clicks 149.9 below and 149.9 left are labelled and the one exactly
    // 150 below is not. The frame text at (1095, 540) is about 160 from (1100, 700) anyway.
    events(click(1000, 1100, 550 + 149.9) + click(1001, 1100, 550 + 150.0) + click(1002, 1100 - 149.9, 550) +
           click(1003, 10, 10) + "{\"type\":\"Key\",\"key\":\"a\",\"ts\":2000}\n");
    run();
    EXPECT_EQ(labels(), (std::vector<std::string>{"\"Save\"", "null", "\"Save\"", "\"Corner\"", "-"}));
    // Every click had its crop: the frame was never read.
    EXPECT_EQ(engine_->calls[0], 0);
    // There is one recognition per crop, even with three crops drawn alike.
    EXPECT_EQ(engine_->calls[5], 3);
}

// Only click_1000's crop is used. A link out, an undecodable file, a failing recognition, a ts
// with a leading zero and a name without top all fall back to the frame. click_1007 serves only
// the first click at ts 1007, which keeps "Keep", so the second click falls back too.
TEST_F(FrameWork, ClicksWithoutAUsableCropFallBackToTheFrameOfTheirSlice) {
    frame(1, 0);
    engine_->put(0, "Frame", 0, 0);
    engine_->put(5, "Crop", 0, 0);
    engine_->put(7, "Failing", 0, 0);
    engine_->failing = {7};
    // A crop elsewhere, reached through a link in the session folder.
    const fs::path outside = dir_.parent_path() / (dir_.filename().string() + "-outside.jpg");
    ASSERT_TRUE(write_file_atomic(outside, picture(5, 800, 400)).ok());
    fs::create_symlink(outside, dir_ / "click_1002_0_0.jpg");
    crop("click_1000_0_0.jpg", 5);                                                        // usable
    ASSERT_TRUE(write_file_atomic(dir_ / "click_1003_0_0.jpg", "not a jpeg").ok());     // unreadable
    crop("click_1004_0_0.jpg", 7);                                                        // not recognised
    crop("click_01005_0_0.jpg", 5);                                                       // not the ts as written
    crop("click_1006_0.jpg", 5);                                                          // no top
    crop("click_1007_0_0.jpg", 5);                                                        // its first click's
    events(click(1000, 1, 1) + click(1001, 1, 1) + click(1002, 1, 1) + click(1003, 1, 1) + click(1004, 1, 1) +
           click(1005, 1, 1) + click(1006, 1, 1) + click(1007, 1, 1, "\"Keep\"") + click(1007, 1, 1) +
           "{\"type\":\"Key\",\"key\":\"a\",\"ts\":2000}\n");
    run();
    EXPECT_EQ(labels(), (std::vector<std::string>{"\"Crop\"", "\"Frame\"", "\"Frame\"", "\"Frame\"", "\"Frame\"",
                                                  "\"Frame\"", "\"Frame\"", "\"Keep\"", "\"Frame\"", "-"}));
    // Seven clicks fall back, yet the frame is recognised once.
    EXPECT_EQ(engine_->calls[0], 1);
    fs::remove(outside);
}

// No frame exists, unlike the "no frames" case above that leaves the log alone. The crop alone
// labels its click, and the Key line gets no label key.
TEST_F(FrameWork, CropsAloneLabelTheirClicksInASessionWithoutFrames) {
    crop("click_41000_20_30.jpg", 5);
    engine_->put(5, "Send", 0, 0);
    events("{\"type\":\"Key\",\"key\":\"a\",\"ts\":1000}\n" + click(41000, 20, 30));
    run();
    EXPECT_EQ(labels(), (std::vector<std::string>{"-", "\"Send\""}));
}

// The lone 0xE9 byte is not valid UTF-8, so the whole log is kept byte for byte and nothing is
// recognised, neither frame nor crop.
TEST_F(FrameWork, ALogWithOneLineThatIsNotUtf8IsLeftByteForByte) {
    frame(1, 0);
    crop("click_1000_0_0.jpg", 5);
    engine_->put(0, "Frame", 0, 0);
    engine_->put(5, "Crop", 0, 0);
    const std::string text = click(1000, 1, 1) + "{\"type\":\"WindowChange\",\"title\":\"caf\xe9\",\"url\":null,\"ts\":1100}\n" +
                             click(1200, 1, 1);
    events(text);
    run();
    EXPECT_EQ(log(), text);
    EXPECT_TRUE(engine_->calls.empty());
}

// The session's stored pattern, made by stop_session, then relabelled by the frame work.
class FrameWorkPattern : public FrameWork {
protected:
    // Patterns go under a second temp folder so the session folder holds only the recording; data_
    // is repointed after the base SetUp set it under dir_.
    void SetUp() override {
        FrameWork::SetUp();
        char tmpl[] = "/tmp/pv-home-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home_ = tmpl;
        data_ = core::DataDir::under(home_);
    }
    void TearDown() override {
        FrameWork::TearDown();
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    // Stops a session over the folder; the id of the pattern it saved.
    std::string stop() {
        // The active session points at dir_, which stop_session_with stops. The callback receives
        // the stopped session and records the saved pattern's id; if none comes, a failure is
        // recorded and "" is returned.
        core::AppState state;
        *state.active_session.lock() = core::ActiveSession{dir_, std::nullopt, 1};
        std::optional<std::string> id;
        auto reply = stop_session_with(state, data_, *platform::make_system_wall_clock(), std::nullopt,
                                       [&](StoppedSession s, Shared<core::ProcessingState>) {
                                           EXPECT_EQ(s.dir, dir_);
                                           id = s.pattern_id;
                                       });
        EXPECT_TRUE(reply.ok());
        EXPECT_TRUE(id.has_value());
        return id.value_or("");
    }
    // Lists the patterns folder, so a test can see the pattern was rewritten under its own id and
    // no second file appeared.
    std::vector<std::string> pattern_files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(patterns_dir(data_))) names.push_back(e.path().filename().string());
        return names;
    }
    fs::path home_;
};

// Two windows with clicks between them. Stopping makes a pattern of two steps, the first holding
// only the one label already written, "OK".
const std::string kSessionLog =
    "{\"type\":\"WindowChange\",\"title\":\"Editor - Notepad\",\"url\":null,\"ts\":1000}\n"
    "{\"type\":\"Click\",\"x\":20.0,\"y\":30.0,\"button\":\"left\",\"ts\":1500,\"label\":null}\n"
    "{\"type\":\"Click\",\"x\":20.0,\"y\":30.0,\"button\":\"left\",\"ts\":1600,\"label\":\"OK\"}\n"
    "{\"type\":\"WindowChange\",\"title\":\"Inbox - Mail\",\"url\":null,\"ts\":2000}\n"
    "{\"type\":\"Click\",\"x\":5.0,\"y\":5.0,\"button\":\"left\",\"ts\":2500,\"label\":null}\n"
    "{\"type\":\"Click\",\"x\":900.0,\"y\":600.0,\"button\":\"left\",\"ts\":2600,\"label\":null}\n"
    "{\"type\":\"Key\",\"key\":\"a\",\"ts\":3000}\n";

// One frame spans the log with "Reply" at (0, 0), and the crop for ts 1500 has "Save" right at the
// click (20, 30). So ts 1500 gets "Save", ts 2500 at (5, 5) gets "Reply", ts 2600 at (900, 600) is
// far from both, and "OK" stays.
TEST_F(FrameWorkPattern, LabelsFoundAfterTheStopAreWrittenIntoTheSessionsPattern) {
    frame(1, 0);
    engine_->put(0, "Reply", 0, 0);
    crop("click_1500_0_0.jpg", 5);
    engine_->put(5, "Save", 20, 30);
    events(kSessionLog);
    const std::string id = stop();
    auto before = parse_behavior_pattern(read_file(*pattern_file_path(data_, id)).value_or(""));
    ASSERT_TRUE(before.ok());
    ASSERT_EQ(before->steps.size(), 2u);
    EXPECT_EQ(before->steps[0].click_labels, std::vector<std::string>{"OK"});

    // Passing the id makes the frame work update that pattern file in place.
    label_and_describe_frames(data_, dir_, ports_, id);
    EXPECT_EQ(pattern_files(), std::vector<std::string>{id + ".json"});
    auto after = parse_behavior_pattern(read_file(*pattern_file_path(data_, id)).value_or(""));
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_EQ(after->steps[0].click_labels, (std::vector<std::string>{"Save", "OK"}));
    EXPECT_EQ(after->steps[1].click_labels, std::vector<std::string>{"Reply"});
    // Nothing else moved.
    BehaviorPattern expected = *before;
    expected.steps[0].click_labels = after->steps[0].click_labels;
    expected.steps[1].click_labels = after->steps[1].click_labels;
    EXPECT_EQ(*after, expected);
}

// A pattern that was deleted, no longer parses, or lost its last step is not touched, and a
// deleted one is not recreated, while the log still gets its labels.
TEST_F(FrameWorkPattern, APatternThatIsGoneUnreadableOrAnotherRecordingIsLeftAlone) {
    frame(1, 0);
    engine_->put(0, "Reply", 0, 0);
    struct Case {
        const char* what;
        std::optional<std::string> content;  // none: the file is deleted
    };
    const Case cases[] = {
        {"deleted", std::nullopt},
        {"not a pattern", std::string("{\"id\":")},
        {"another recording's steps", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        frame(1, 0);
        engine_->put(0, "Reply", 0, 0);
        events(kSessionLog);
        const std::string id = stop();
        const fs::path path = *pattern_file_path(data_, id);
        std::string content;
        if (!c.content) {
            fs::remove(path);
        } else if (c.content->empty()) {
            auto p = parse_behavior_pattern(read_file(path).value_or(""));
            ASSERT_TRUE(p.ok());
            p->steps.pop_back();
            content = write_behavior_pattern(*p);
        } else {
            content = *c.content;
        }
        if (c.content) {
            ASSERT_TRUE(write_file_atomic(path, content).ok());
        }
        label_and_describe_frames(data_, dir_, ports_, id);
        EXPECT_NE(log().find("\"label\":\"Reply\""), std::string::npos);  // the log got its labels
        if (!c.content)
            EXPECT_TRUE(pattern_files().empty());
        else
            EXPECT_EQ(read_file(path).value_or("<missing>"), content);
    }
}

TEST_F(FrameWork, TheRunWithThisWorkRebuildsTheBrainAndGivesTheCountBackEitherWay) {
    frame(1, 0);
    engine_->put(0, "Save", 0, 0);
    events("{\"type\":\"Click\",\"x\":1,\"y\":1,\"button\":\"left\",\"ts\":1,\"label\":null}\n");
    // The pass without an engine runs first and leaves the log untouched, so the engine pass still
    // finds the null label to fill. In the other order "Save" would already be in the log for the
    // no-engine check.
    for (bool engine : {false, true}) {
        SCOPED_TRACE(engine ? "with an engine" : "without an engine");
        // A copy of ports_, so the no-engine change stays within this pass.
        FrameWorkPorts ports = ports_;
        if (!engine) ports.engine = [] { return std::shared_ptr<ai::OcrEngine>(); };
        // The state starts at one run; both passes expect it back at 0 with exactly one rebuild,
        // whether or not labels were found.
        auto processing = make_shared_locked<core::ProcessingState>(core::ProcessingState{1});
        int rebuilds = 0;
        PostprocessSteps steps;
        // Runs the frame work on the stopped session's folder and pattern id.
        steps.frame_work = [this, &ports](const StoppedSession& s) {
            label_and_describe_frames(data_, s.dir, ports, s.pattern_id);
        };
        steps.rebuild = [&] { ++rebuilds; };
        postprocess_session({dir_, std::nullopt}, processing, steps);
        EXPECT_EQ(rebuilds, 1);
        EXPECT_EQ(processing->snapshot().runs, 0u);
        EXPECT_EQ(log().find("\"label\":\"Save\"") != std::string::npos, engine);
    }
}

// The program's run reads through the Desktop's post-processing cell, never the replay's; a
// Desktop without one leaves the session as it is.
TEST_F(FrameWork, TheDesktopsStepsReadThroughItsPostprocessCellOnly) {
    frame(1, 0);
    engine_->put(0, "Save", 0, 0);
    const std::string written = click(1, 1, 1);
    for (bool with_cell : {false, true}) {
        SCOPED_TRACE(with_cell ? "with a cell" : "without a cell");
        // The log is written again each pass because the with-cell pass, which runs second,
        // rewrites it.
        events(written);
        core::Desktop desktop;
        // The replay's cell fails the test if its factory is ever called.
        desktop.replay_text = std::make_shared<ai::OcrEngineCell>([]() -> std::shared_ptr<ai::OcrEngine> {
            ADD_FAILURE() << "the post-processing read through the replay's cell";
            return nullptr;
        });
        if (with_cell) desktop.postprocess_text = std::make_shared<ai::OcrEngineCell>([this] { return engine_; });
        // Both steps come back set even for a Desktop without a post-processing cell; its frame
        // work then leaves the log byte for byte.
        PostprocessSteps steps = postprocess_steps_of(desktop);
        ASSERT_TRUE(steps.frame_work);
        ASSERT_TRUE(steps.rebuild);
        steps.frame_work({dir_, std::nullopt});
        if (with_cell)
            EXPECT_NE(log().find("\"label\":\"Save\""), std::string::npos) << log();
        else
            EXPECT_EQ(log(), written);
    }
}

}  // namespace
}  // namespace pv::test
