#pragma once
// One frame of a session: grab the first screen, make the frame, write frame_<n>.jpg.
#include <cstdint>
#include <filesystem>

#include "common/result.hpp"
#include "platform/screen_capture.hpp"

namespace pv::recording {

// Blocking; holds no lock. Error texts: the capture's, "No screen", "Image buffer failed", the
// encoder's, the file system's.
Status grab_frame(platform::ScreenCapture& capture, const std::filesystem::path& dir, std::uint64_t n);

}  // namespace pv::recording
