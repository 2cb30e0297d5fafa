/*
 * Tests the session folder's file helpers. They cover frame and description file names, which
 * names count as frames, a folder listing that survives failed directory reads, the byte-ordered
 * frame listing, keeping page-supplied folder paths inside the sessions root, and capture geometry
 * that maps frame points to desktop points. Each test builds its own TempDir. The readdir hook
 * reads two globals, and every case resets them before it lists.
 */
#include "recording/session_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "common/folder_listing.hpp"
#include "recording/temp_dir.hpp"

namespace pv::test {
namespace {

using recording::confine_session_dir;
using recording::description_file_name;
using recording::frame_file_name;
using recording::frame_point_to_desktop;
using recording::is_frame_file_name;
using recording::list_frame_files;
using recording::read_capture_geometry;
using recording::write_capture_geometry;

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the full expression, so the file is complete before
// any listing reads the folder.
void touch(const fs::path& p, const std::string& content = "x") { std::ofstream(p) << content; }

TEST(SessionFiles, Names) {
    // Numbers are zero-padded to at least four digits, and wider numbers keep every digit, so
    // names are not of fixed width.
    EXPECT_EQ(frame_file_name(1), "frame_0001.jpg");
    EXPECT_EQ(frame_file_name(10), "frame_0010.jpg");
    EXPECT_EQ(frame_file_name(10000), "frame_10000.jpg");
    EXPECT_EQ(frame_file_name(UINT64_MAX), "frame_18446744073709551615.jpg");
    EXPECT_EQ(description_file_name(3), "frame_0003_desc.txt");
}

// The cases fit this rule: a name is a frame when it starts with "frame_" and ends with ".jpg",
// both matched exactly and case-sensitively. The part between is not checked, so an empty middle
// or "x.tar" passes.
TEST(SessionFiles, WhatIsAFrame) {
    const std::pair<const char*, bool> cases[] = {
        {"frame_0001.jpg", true},  {"frame_.jpg", true},          {"frame_x.tar.jpg", true},
        {"frame_0005.JPG", false}, {"frame_0001_desc.txt", false}, {"frame_0001.jpeg", false},
        {"Frame_0001.jpg", false}, {"frame_0001", false},          {"xframe_0001.jpg", false},
        {"frame_0001.jpg.", false},
    };
    for (const auto& [name, is] : cases) EXPECT_EQ(is_frame_file_name(name), is) << name;
}

// readdir that fails at chosen calls, as a failing or remote file system does.
int g_read_calls = 0;
std::vector<int> g_failing_calls;
// Call indices count from zero. A listed call returns null with errno set, which is how readdir
// reports an error. It does not touch the real stream, so no entry is consumed by a failed call.
dirent* flaky_readdir(DIR* d) {
    int call = g_read_calls++;
    if (std::find(g_failing_calls.begin(), g_failing_calls.end(), call) != g_failing_calls.end()) {
        errno = EIO;
        return nullptr;
    }
    return ::readdir(d);
}

TEST(SessionFiles, AnEntryTheSystemCannotDeliverCostsOnlyThatEntry) {
    test::TempDir dir;
    for (const char* n : {"frame_0001.jpg", "frame_0002.jpg", "frame_0003.jpg"}) touch(dir.path() / n);
    struct Case {
        std::vector<int> failing;
        std::size_t names;  // 3 files, "." and ".." are left out
    };
    // The folder gives five entries with "." and "..". The expectations require the listing to
    // keep reading after a failed call, so {1, 2, 3} still yields all three names.
    const Case cases[] = {
        {{}, 3},
        {{0}, 3},
        {{2}, 3},
        {{1, 2, 3}, 3},        // three failures in a row, then the rest
        {{1, 2, 3, 4, 5}, 1},  // a lasting fault ends the listing with what was read
    };
    for (const auto& c : cases) {
        // Reset for each case, so the failing indices count from this listing's first call.
        g_read_calls = 0;
        g_failing_calls = c.failing;
        auto names = list_folder_names(dir.path(), flaky_readdir);
        ASSERT_TRUE(names.ok());
        if (c.names == 3)
            EXPECT_EQ(names->size(), 3u) << c.failing.size();
        else  // only call 0 delivered something, which may have been "." or ".."
            EXPECT_LE(names->size(), c.names);
    }
    g_failing_calls.clear();
    auto missing = list_folder_names(dir.path() / "nope");
    ASSERT_FALSE(missing.ok());
    // A missing folder is an error carrying the system's text for ENOENT.
    EXPECT_EQ(missing.error(), "No such file or directory");
}

// Only names that pass is_frame_file_name are kept, ordered by bytes rather than by number.
// "frame_1000.jpg" comes before "frame_10000.jpg" because '.' is 0x2E and '0' is 0x30.
// "frame_10000.jpg" comes before "frame_1001.jpg" because its tenth byte is '0' against '1'.
TEST(SessionFiles, ListingIsSortedByBytes) {
    test::TempDir dir;
    for (const char* n : {"frame_1001.jpg", "frame_10000.jpg", "frame_1000.jpg", "frame_0002.jpg",
                          "frame_0001_desc.txt", "events.jsonl", "frame_0005.JPG"})
        touch(dir.path() / n);
    touch(dir.path() / "frame_\xFF.jpg");  // not UTF-8: skipped
    auto frames = list_frame_files(dir.path());
    ASSERT_TRUE(frames.ok());
    std::vector<std::string> names;
    for (const auto& p : *frames) names.push_back(p.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"frame_0002.jpg", "frame_1000.jpg", "frame_10000.jpg",
                                               "frame_1001.jpg"}));
    auto missing = list_frame_files(dir.path() / "nope");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(SessionFiles, FolderPathsFromPagesStayInTheSessionsFolder) {
    test::TempDir tmp;
    fs::path root = tmp.path() / "Parvolin" / "sessions";
    fs::create_directories(root / "20250314_093005");
    fs::create_directories(tmp.path() / "outside");
    fs::create_symlink(tmp.path() / "outside", root / "link_out");
    fs::create_symlink(root / "20250314_093005", tmp.path() / "link_in");
    const std::string r = root.string();
    struct Case {
        std::string dir;
        bool allowed;
    };
    // Paths are resolved through ".." and symlinks before the check. A link inside that leads out
    // is refused, while a link outside that leads in is accepted. The root itself, empty and
    // relative paths, and a path whose seven-byte tail holds a NUL are all refused. A folder not
    // yet created is accepted if it lies inside.
    const Case cases[] = {
        {r + "/20250314_093005", true},
        {r + "/20250314_093005/", true},
        {r + "/not_there_yet", true},  // inside: its own listing error applies
        {r + "/a/../20250314_093005", true},
        {tmp.path().string() + "/link_in", true},  // resolves inside
        {r, false},
        {r + "/", false},
        {r + "/..", false},
        {r + "/../sessions2", false},
        {r + "/20250314_093005/../../config.json", false},
        {r + "/link_out", false},  // a link that leads out
        {tmp.path().string() + "/outside", false},
        {"/etc", false},
        {"", false},
        {"relative/dir", false},
        {r + std::string("/2025\0x", 7), false},
    };
    // confine_session_dir returns an empty value when it refuses.
    for (const auto& c : cases) EXPECT_EQ(confine_session_dir(c.dir, root).has_value(), c.allowed) << c.dir;
}

TEST(SessionFiles, CaptureGeometryMapsFramePoints) {
    test::TempDir dir;
    // With no geometry written yet, reading gives an empty result rather than a default.
    EXPECT_FALSE(read_capture_geometry(dir.path()));
    ASSERT_TRUE(write_capture_geometry(dir.path(), {1920, 0, 2560, 1440}).ok());
    auto g = read_capture_geometry(dir.path());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x, 1920);
    EXPECT_EQ(g->width, 2560u);
    // The expected points fit scaling by geometry size over 1280 x 720, plus the geometry origin:
    // 640 × 2560 / 1280 = 1280, then + 1920, and 360 × 1440 / 720 = 720.
    auto p = frame_point_to_desktop(*g, 640, 360);
    EXPECT_EQ(p.x, 1920 + 1280);
    EXPECT_EQ(p.y, 720);
    auto same = frame_point_to_desktop({0, 0, 1280, 720}, 17, 33);
    EXPECT_EQ(same.x, 17);
    EXPECT_EQ(same.y, 33);
}

}  // namespace
}  // namespace pv::test
