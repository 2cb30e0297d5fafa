#pragma once
// The main and overlay window commands: the main window gets out of the way while the overlay
// shows a running recording. Each answers null; window failures are ignored.
#include "core/command.hpp"

namespace pv::core {

Reply show_recorder_window(CallEnv& env);
Reply hide_recorder_window(CallEnv& env);
Reply stop_recording_from_overlay(CallEnv& env);

inline constexpr const char* kStopRecordingFromOverlayEvent = "stop-recording-from-overlay";

}  // namespace pv::core
