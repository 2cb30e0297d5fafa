/*
 * Makes the small JPEG of the first screen that the vision model reads, and writes it into the
 * given folder. Each step either passes its result on or returns its error, so nothing is written
 * until the image is encoded.
 */
#include "replay/replay_frame.hpp"

#include "common/files.hpp"
#include "recording/frame_image.hpp"

namespace pv::replay {

Result<std::filesystem::path> capture_replay_frame(platform::ScreenCapture& capture,
                                                   const std::filesystem::path& folder) {
    // With an empty folder the path would be the bare file name, relative to the working
    // directory, so this is refused.
    if (folder.empty()) return Error{"No temporary folder"};
    auto screens = capture.screens();
    if (!screens) return Error{screens.error()};
    if (screens->empty()) return Error{"No screen"};
    auto grab = capture.grab(screens->front());
    if (!grab) return Error{grab.error()};
    if (!platform::holds_its_pixels(*grab)) return Error{"Image buffer failed"};
    // The size is fixed whatever the screen's shape, so the aspect is not kept.
    auto small = recording::resize_rgba_to_rgb(*grab, kReplayFrameWidth, kReplayFrameHeight);
    if (!small) return Error{small.error()};
    auto jpeg = recording::encode_jpeg(*small, kReplayFrameQuality);
    if (!jpeg) return Error{jpeg.error()};
    // Written beside and renamed over: a link planted at the name is replaced, never followed.
    std::filesystem::path path = folder / kReplayFrameName;
    Status written = write_file_atomic(path, *jpeg);
    if (!written) return Error{written.error()};
    return path;
}

}  // namespace pv::replay
