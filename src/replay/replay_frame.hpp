#pragma once
// The live screen for the vision model: "pv_replay_frame.jpg", 640 x 360, JPEG quality 60.
#include <cstdint>
#include <filesystem>

#include "common/result.hpp"
#include "platform/screen_capture.hpp"

namespace pv::replay {

inline constexpr std::uint32_t kReplayFrameWidth = 640;
inline constexpr std::uint32_t kReplayFrameHeight = 360;
inline constexpr int kReplayFrameQuality = 60;
inline constexpr const char* kReplayFrameName = "pv_replay_frame.jpg";

// Grabs the first screen and replaces the frame file in `folder`; gives the file's path.
Result<std::filesystem::path> capture_replay_frame(platform::ScreenCapture& capture,
                                                   const std::filesystem::path& folder);

}  // namespace pv::replay
