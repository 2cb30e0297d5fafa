#pragma once
// The layout of a session folder: the names of its files, the listing and order of its frames,
// and the confinement of folder paths that come from a page.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace pv::recording {

inline constexpr const char* kEventsFileName = "events.jsonl";
inline constexpr const char* kAnnotationsFileName = "annotations.json";
// Where on the desktop the frames were grabbed and at what size, so that points found on a
// 1280 x 720 frame can be mapped back to desktop pixels (clicks are logged in desktop pixels).
inline constexpr const char* kCaptureFileName = "capture.json";

// The most a reader takes of each kind of session file, far above what a recording writes; a
// longer file reads as unreadable. Bounded so that a link to a device or a huge file costs no
// more than that.
inline constexpr std::size_t kMaxEventsFileBytes = std::size_t{256} << 20;
inline constexpr std::size_t kMaxAnnotationsFileBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxCaptureFileBytes = std::size_t{64} << 10;
inline constexpr std::size_t kMaxFrameFileBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxDescriptionFileBytes = std::size_t{1} << 20;

// "frame_" + n with at least four digits + ".jpg": frame_0001.jpg, frame_10000.jpg.
std::string frame_file_name(std::uint64_t n);
// "frame_" + n with at least four digits + "_desc.txt".
std::string description_file_name(std::uint64_t n);

// A frame is a name that begins with "frame_" and whose text after the last dot is exactly
// "jpg" (so frame_.jpg is one; frame_0005.JPG and frame_0001_desc.txt are not).
bool is_frame_file_name(std::string_view name);

// A click's crop of the screen: "click_<ts>_<left>_<top>.jpg", its top-left pixel at (left, top).
struct ClickCropName {
    std::uint64_t ts = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
};
std::string click_crop_name(std::uint64_t ts, std::int32_t left, std::int32_t top);
// The parts of a crop's name, written as click_crop_name writes them (plain decimals, no leading
// zero); none for any other name.
std::optional<ClickCropName> parse_click_crop_name(std::string_view name);

// Stable sort by the bytes of the paths, which for one folder is the byte order of the names
// (frame_1000.jpg < frame_10000.jpg < frame_1001.jpg).
void sort_frame_paths(std::vector<std::filesystem::path>& paths);

// The frame files of a folder, sorted. Entries that cannot be read and names that are not
// valid UTF-8 are skipped; a folder that cannot be listed answers the error's text.
Result<std::vector<std::filesystem::path>> list_frame_files(const std::filesystem::path& dir);

struct CaptureGeometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// {"x":0,"y":0,"width":1920,"height":1080}, written atomically by every successful grab.
Status write_capture_geometry(const std::filesystem::path& dir, const CaptureGeometry& g);
// None when the folder has no readable capture.json (sessions recorded before it existed).
std::optional<CaptureGeometry> read_capture_geometry(const std::filesystem::path& dir);
// A point on a frame of frame_width x frame_height mapped to desktop pixels.
struct DesktopPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
DesktopPoint frame_point_to_desktop(const CaptureGeometry& g, double frame_x, double frame_y,
                                    std::uint32_t frame_width = 1280, std::uint32_t frame_height = 720);

// A session folder named by a page: none unless it resolves (links followed) to a place below
// the sessions folder. A text holding NUL is refused.
std::optional<std::filesystem::path> confine_session_dir(std::string_view session_dir,
                                                         const std::filesystem::path& sessions_root);

}  // namespace pv::recording
