#include "recording/session_commands.hpp"
#include "recording/session_log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "common/codecs.hpp"
#include "common/files.hpp"
#include "recording/frame_event_commands.hpp"
#include "recording/frame_image.hpp"
#include "recording/session_files.hpp"
#include "recording/temp_dir.hpp"

namespace pv::test {
namespace {

using recording::capture_frame_with;
using recording::decode_jpeg;
using recording::frame_file_name;
using recording::get_events_for_frame_in;
using recording::get_frame_description_in;
using recording::get_frame_in;
using recording::read_capture_geometry;
using recording::start_session_in;

namespace fs = std::filesystem;

class FakeCapture : public platform::ScreenCapture {
public:
    std::vector<platform::ScreenInfo> list{{"fake", 0, 0, 2560, 1440}};
    std::optional<std::string> list_error, grab_error;
    std::size_t cut_bytes = 0;  // a short buffer
    int grabs = 0;

    Result<std::vector<platform::ScreenInfo>> screens() override {
        if (list_error) return Error{*list_error};
        return list;
    }
    Result<platform::RgbaImage> grab(const platform::ScreenInfo& s) override {
        ++grabs;
        if (grab_error) return Error{*grab_error};
        platform::RgbaImage img;
        img.width = s.width;
        img.height = s.height;
        img.pixels.assign(static_cast<std::size_t>(s.width) * s.height * 4, 0);
        // Left half red, right half blue.
        for (std::uint32_t y = 0; y < s.height; ++y)
            for (std::uint32_t x = 0; x < s.width; ++x) {
                std::uint8_t* p = &img.pixels[(static_cast<std::size_t>(y) * s.width + x) * 4];
                p[x < s.width / 2 ? 0 : 2] = 255;
                p[3] = 255;
            }
        img.pixels.resize(img.pixels.size() - cut_bytes);
        return img;
    }
};

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

class SessionTest : public ::testing::Test {
protected:
    fs::path sessions() const { return tmp.path() / "sessions"; }
    core::Reply start(std::optional<std::string> hint = std::nullopt) {
        return start_session_in(state, sessions(), std::move(hint), LocalTime{2025, 3, 14, 9, 50, 5, 0});
    }
    core::Reply capture() { return capture_frame_with(state, runtime, capture_fake); }

    test::TempDir tmp;
    core::AppState state;
    Runtime runtime;
    std::shared_ptr<FakeCapture> capture_fake = std::make_shared<FakeCapture>();
};

TEST_F(SessionTest, StartMakesTheFolderAndArmsTheRecorder) {
    {
        auto rec = state.recorder_state->lock();
        rec->mouse_x = 5;
        rec->last_window_title = "old";
    }
    auto r = start("  padded hint ");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, "null");
    fs::path dir = sessions() / "20250314_095005";
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(dir / "events.jsonl"), 0600u);
    {
        auto rec = state.recorder_state->lock();
        EXPECT_TRUE(rec->recording);
        EXPECT_TRUE(rec->log && rec->log->is_open());
        EXPECT_EQ(rec->mouse_x, 0.0);
        EXPECT_EQ(rec->last_window_title, "");
    }
    auto slot = state.active_session.snapshot();
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->dir, dir);
    EXPECT_EQ(slot->task_hint, "  padded hint ");
    EXPECT_EQ(slot->frame_count, 0u);
}

TEST_F(SessionTest, SameSecondSharesTheFolderAndKeepsTheLog) {
    ASSERT_TRUE(start().ok());
    ASSERT_TRUE(state.recorder_state->lock()->log->append("first\n"));
    ASSERT_TRUE(start(std::nullopt).ok());
    ASSERT_TRUE(state.recorder_state->lock()->log->append("second\n"));
    auto dir = state.active_session.snapshot()->dir;
    EXPECT_EQ(read_file(dir / "events.jsonl").value_or(""), "first\nsecond\n");
    EXPECT_FALSE(state.active_session.snapshot()->task_hint);
}

TEST_F(SessionTest, FailedStartChangesNothing) {
    fs::create_directories(tmp.path());
    std::ofstream(sessions()) << "a file where the folder should be";
    auto r = start("hint");
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
    EXPECT_FALSE(state.recorder_state->lock()->recording);
    EXPECT_FALSE(state.active_session.snapshot());
}

TEST_F(SessionTest, CaptureNeedsASession) {
    auto r = capture();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No active session");
    EXPECT_EQ(capture_fake->grabs, 0);
}

TEST_F(SessionTest, CapturesAreNumberedAndFailuresCount) {
    ASSERT_TRUE(start().ok());
    auto dir = state.active_session.snapshot()->dir;
    EXPECT_EQ(capture().value(), "1");
    capture_fake->list.clear();
    EXPECT_EQ(capture().error(), "No screen");
    capture_fake->list = {{"fake", 0, 0, 1024, 768}};
    capture_fake->cut_bytes = 1;
    EXPECT_EQ(capture().error(), "Image buffer failed");
    capture_fake->cut_bytes = 0;
    capture_fake->grab_error = "the screen could not be read";
    EXPECT_EQ(capture().error(), "the screen could not be read");
    capture_fake->grab_error.reset();
    capture_fake->list_error = "cannot open the X display";
    EXPECT_EQ(capture().error(), "cannot open the X display");
    capture_fake->list_error.reset();
    EXPECT_EQ(capture().value(), "6");
    EXPECT_EQ(state.active_session.snapshot()->frame_count, 6u);
    EXPECT_TRUE(fs::exists(dir / "frame_0001.jpg"));
    EXPECT_TRUE(fs::exists(dir / "frame_0006.jpg"));
    EXPECT_FALSE(fs::exists(dir / "frame_0002.jpg"));
    EXPECT_EQ(mode_of(dir / "frame_0006.jpg"), 0600u);
}

TEST_F(SessionTest, EveryScreenSizeGivesA1280x720FrameWithColoursInPlace) {
    ASSERT_TRUE(start().ok());
    auto dir = state.active_session.snapshot()->dir;
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{2560, 1440}, {1920, 1200}, {1024, 768}, {1280, 720},
                                                             {640, 480}};
    int n = 0;
    for (auto [w, h] : sizes) {
        capture_fake->list = {{"fake", 0, 0, w, h}};
        ASSERT_TRUE(capture().ok());
        ++n;
        auto jpeg = read_file(dir / frame_file_name(static_cast<std::uint64_t>(n)));
        ASSERT_TRUE(jpeg);
        auto img = decode_jpeg(*jpeg);
        ASSERT_TRUE(img.ok()) << img.error();
        EXPECT_EQ(img->width, 1280u);
        EXPECT_EQ(img->height, 720u);
        auto px = [&](std::uint32_t x, std::uint32_t y) { return &img->pixels[(y * 1280 + x) * 3]; };
        const std::uint8_t* red = px(320, 360);
        const std::uint8_t* blue = px(960, 360);
        EXPECT_GT(red[0], 230) << w << "x" << h;
        EXPECT_LT(red[2], 25) << w << "x" << h;
        EXPECT_GT(blue[2], 230) << w << "x" << h;
        EXPECT_LT(blue[0], 25) << w << "x" << h;
    }
    auto g = read_capture_geometry(dir);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 640u);
}

TEST_F(SessionTest, FramesAndDescriptionsByPosition) {
    fs::path dir = sessions() / "s1";
    fs::create_directories(dir);
    for (int n : {1, 2, 4}) std::ofstream(dir / frame_file_name(n)) << "jpeg" << n;
    std::ofstream(dir / "frame_0003_desc.txt") << "third by position";
    fs::create_directories(dir / "frame_0002_desc.txt");
    std::ofstream(dir / "frame_0001_desc.txt") << "bad \xFF utf8";
    const fs::path root = sessions();
    auto frame = get_frame_in(root, dir.string(), 2);
    ASSERT_TRUE(frame.ok());
    EXPECT_EQ(*frame, "\"data:image/jpeg;base64," + base64_encode("jpeg4") + "\"");
    EXPECT_EQ(get_frame_in(root, dir.string(), 3).error(), "Frame not found");
    EXPECT_EQ(get_frame_in(root, (root / "missing").string(), 0).error(), "No such file or directory");
    EXPECT_EQ(get_frame_in(root, tmp.path().string(), 0).error(), "Frame not found");  // outside
    fs::create_directories(root / "empty");
    EXPECT_EQ(get_frame_in(root, (root / "empty").string(), 0).error(), "Frame not found");

    EXPECT_EQ(get_frame_description_in(root, dir.string(), 2).value(), "\"third by position\"");
    EXPECT_EQ(get_frame_description_in(root, dir.string(), 3).value(), "\"\"");  // none written
    EXPECT_FALSE(get_frame_description_in(root, dir.string(), 1).ok());         // a folder
    EXPECT_FALSE(get_frame_description_in(root, dir.string(), 0).ok());         // not UTF-8
    EXPECT_EQ(get_frame_description_in(root, dir.string(), UINT64_MAX).value(), "\"\"");
    fs::create_symlink(dir / "gone", dir / "frame_0010_desc.txt");
    EXPECT_EQ(get_frame_description_in(root, dir.string(), 9).value(), "\"\"");  // broken link
    std::ofstream(tmp.path() / "frame_0001_desc.txt") << "outside";
    EXPECT_EQ(get_frame_description_in(root, tmp.path().string(), 0).value(), "\"\"");
}

}  // namespace
}  // namespace pv::test

namespace pv::test {
namespace {

// Files in a session folder that are links to outside files are never read through.
TEST_F(SessionTest, LinksInASessionFolderAreNotFollowed) {
    fs::path outside = tmp.path() / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "secret.jpg") << "jpeg-outside";
    std::ofstream(outside / "secret.txt") << "text outside";
    std::ofstream(outside / "events.jsonl") << "{\"ts\":1,\"leak\":true}\n";
    fs::path dir = sessions() / "s1";
    fs::create_directories(dir);
    fs::create_symlink(outside / "secret.jpg", dir / "frame_0001.jpg");
    fs::create_symlink(outside / "secret.txt", dir / "frame_0001_desc.txt");
    fs::create_symlink(outside / "events.jsonl", dir / "events.jsonl");
    const fs::path root = sessions();
    EXPECT_EQ(get_frame_in(root, dir.string(), 0).error(), "Frame not found");
    EXPECT_EQ(get_frame_description_in(root, dir.string(), 0).value(), "\"\"");
    EXPECT_EQ(get_events_for_frame_in(root, dir.string(), 0, 1).value(), "[]");
}

}  // namespace
}  // namespace pv::test
