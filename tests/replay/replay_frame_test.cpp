/*
 * Checks that capture_replay_frame turns the first screen grab into a 640 by 360 JPEG named
 * pv_replay_frame.jpg in the given folder. Each capture replaces any earlier file or link at that
 * name, and nothing is written when there is no screen or the pixel buffer is short. It also
 * checks private_temp_dir: a folder named parvolin- plus the user id under XDG_RUNTIME_DIR, kept
 * at mode 0700, refused when a link stands at that name, and put in the system temporary folder
 * when the variable is unset. Each test gets a fresh temporary folder, and the fixture restores
 * XDG_RUNTIME_DIR because these tests change it.
 */
#include "replay/replay_frame.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/files.hpp"
#include "fakes.hpp"
#include "recording/temp_dir.hpp"
#include "recording/frame_image.hpp"

namespace pv::test {
namespace {

using replay::capture_replay_frame;

namespace fs = std::filesystem;

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // Keeps the old value only when the variable is set, so TearDown can tell restoring from
        // unsetting.
        if (const char* old = getenv("XDG_RUNTIME_DIR")) old_runtime_ = old;
    }
    void TearDown() override {
        if (old_runtime_) setenv("XDG_RUNTIME_DIR", old_runtime_->c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
    }
    pv::test::TempDir temp_;
    // Declared after temp_ because members are initialised in declaration order, so temp_ already
    // exists when its path is read.
    const fs::path dir_ = temp_.path();
    std::optional<std::string> old_runtime_;
};

// A grab whose left half is black and right half white.
platform::RgbaImage two_halves(std::uint32_t w, std::uint32_t h) {
    // Every byte starts at 255, which makes alpha opaque and the right half white; the loop then
    // zeroes the three colour bytes of the first w / 2 columns.
    platform::RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w / 2; ++x)
            for (int c = 0; c < 3; ++c) img.pixels[(std::size_t{y} * w + x) * 4 + c] = 0;
    return img;
}

using ReplayFrame = TempFolder;

TEST_F(ReplayFrame, TheFirstScreenIsScaledTo640By360AndReplacedEachTime) {
    FakeScreens screens;
    screens.image = two_halves(1920, 1200);  // another aspect ratio: not kept
    auto path = capture_replay_frame(screens, dir_);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, dir_ / "pv_replay_frame.jpg");
    auto decoded = recording::decode_jpeg(read_file(*path).value());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 640u);
    EXPECT_EQ(decoded->height, 360u);
    // The decoded frame has three bytes per pixel, so these indexes read the red byte at row 180,
    // columns 100 and 540; the thresholds leave room for JPEG error.
    EXPECT_LT(decoded->pixels[(180 * 640 + 100) * 3], 20);   // black stays left
    EXPECT_GT(decoded->pixels[(180 * 640 + 540) * 3], 235);  // white right

    screens.image = two_halves(800, 600);
    ASSERT_TRUE(capture_replay_frame(screens, dir_));
    // A second capture of another size still leaves exactly one entry in the folder, so the frame
    // is replaced and no side file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ReplayFrame, ALinkAtTheNameIsReplacedNotFollowed) {
    fs::path victim = dir_ / "victim";
    ASSERT_TRUE(write_file_atomic(victim, "keep").ok());
    fs::create_symlink(victim, dir_ / "pv_replay_frame.jpg");
    FakeScreens screens;
    screens.image = two_halves(64, 36);
    ASSERT_TRUE(capture_replay_frame(screens, dir_));
    // The link's target keeps its text, so the frame was not written through the link.
    EXPECT_EQ(read_file(victim).value(), "keep");
    EXPECT_FALSE(fs::is_symlink(dir_ / "pv_replay_frame.jpg"));
}

TEST_F(ReplayFrame, NoScreenOrAShortBufferGivesNoFrame) {
    FakeScreens screens;
    EXPECT_FALSE(capture_replay_frame(screens, dir_));
    screens.image = two_halves(64, 36);
    // Leaves the buffer one byte short of 64 * 36 * 4.
    screens.image->pixels.pop_back();
    EXPECT_FALSE(capture_replay_frame(screens, dir_));
    EXPECT_FALSE(fs::exists(dir_ / "pv_replay_frame.jpg"));
}

using PrivateTempDir = TempFolder;

TEST_F(PrivateTempDir, IsMadeForTheUserAlone) {
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    auto made = private_temp_dir();
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, dir_ / ("parvolin-" + std::to_string(getuid())));
    struct stat st {};
    ASSERT_EQ(lstat(made->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Again: the same folder, and one opened up by someone is closed again.
    chmod(made->c_str(), 0777);
    ASSERT_TRUE(private_temp_dir());
    ASSERT_EQ(lstat(made->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PrivateTempDir, ALinkInItsPlaceIsRefused) {
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    fs::create_directory(dir_ / "elsewhere");
    // A link to another folder sits at the exact name the function would create.
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / ("parvolin-" + std::to_string(getuid())));
    EXPECT_FALSE(private_temp_dir());
}

TEST_F(PrivateTempDir, WithoutARuntimeFolderTheSystemTemporaryFolderServes) {
    unsetenv("XDG_RUNTIME_DIR");
    auto made = private_temp_dir();
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->parent_path(), fs::temp_directory_path());
}

}  // namespace
}  // namespace pv::test
