#pragma once
// The session commands: start_session, capture_frame, get_frame, get_frame_description.
// Each body has a form that takes the sessions folder, clock and screen capture, for tests.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/time_format.hpp"
#include "core/command.hpp"
#include "platform/screen_capture.hpp"

namespace pv::recording {

core::Reply start_session(core::CallEnv& env, std::optional<std::string> task_hint);
core::Reply capture_frame(core::CallEnv& env);
core::Reply get_frame(core::CallEnv& env, std::string session_dir, std::uint64_t frame_index);
core::Reply get_frame_description(core::CallEnv& env, std::string session_dir, std::uint64_t frame_index);

// The session folder "<sessions_root>/<%Y%m%d_%H%M%S of now>" and its events log are made
// first; only then are the recorder armed and the session slot replaced.
core::Reply start_session_in(core::AppState& state, const std::filesystem::path& sessions_root,
                             std::optional<std::string> task_hint, const LocalTime& now);
// Counts the frame under the session lock, then grabs on the blocking pool, whose task answers.
void capture_frame_then(core::AppState& state, Runtime& runtime, std::shared_ptr<platform::ScreenCapture> capture,
                        core::Responder respond);
// The same, waiting for the answer (callers that have no responder of their own).
core::Reply capture_frame_with(core::AppState& state, Runtime& runtime,
                               std::shared_ptr<platform::ScreenCapture> capture);
// The command's body: answers from the grab task when the dispatcher lets it, so no worker
// waits on the grab.
core::Reply capture_frame_using(core::CallEnv& env, std::shared_ptr<platform::ScreenCapture> capture);
core::Reply get_frame_in(const std::filesystem::path& sessions_root, const std::string& session_dir,
                         std::uint64_t frame_index);
core::Reply get_frame_description_in(const std::filesystem::path& sessions_root, const std::string& session_dir,
                                     std::uint64_t frame_index);

}  // namespace pv::recording
