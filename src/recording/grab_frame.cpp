#include "recording/grab_frame.hpp"

#include "common/files.hpp"
#include "recording/frame_image.hpp"
#include "recording/session_files.hpp"

namespace pv::recording {

Status grab_frame(platform::ScreenCapture& capture, const std::filesystem::path& dir, std::uint64_t n) {
    auto screens = capture.screens();
    if (!screens) return Error{screens.error()};
    if (screens->empty()) return Error{"No screen"};
    const platform::ScreenInfo screen = screens->front();
    auto grab = capture.grab(screen);
    if (!grab) return Error{grab.error()};
    const auto& img = *grab;
    if (!platform::holds_its_pixels(img)) return Error{"Image buffer failed"};
    auto jpeg = make_frame_jpeg(img);
    if (!jpeg) return Error{jpeg.error()};
    Status written = write_file_atomic(dir / frame_file_name(n), *jpeg);
    if (!written) return written;
    (void)write_capture_geometry(dir, {screen.x, screen.y, img.width, img.height});
    return Status::success();
}

}  // namespace pv::recording
