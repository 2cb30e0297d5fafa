#pragma once
// get_events_for_frame, save_annotations, load_annotations and get_capture_size: the teaching
// view's reads and writes of a session folder.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/command.hpp"

namespace pv::recording {

core::Reply get_events_for_frame(core::CallEnv& env, std::string session_dir, std::uint64_t frame_index,
                                 std::uint64_t total_frames);
core::Reply save_annotations(core::CallEnv& env, std::string session_dir, std::string data);
// The stored annotations.json text as a JSON string, or null when there is none to give.
core::Reply load_annotations(core::CallEnv& env, std::string session_dir);
// {"width":w,"height":h} of the desktop the session was grabbed from, or null when unknown.
core::Reply get_capture_size(core::CallEnv& env, std::string session_dir);

core::Reply get_events_for_frame_in(const std::filesystem::path& sessions_root, const std::string& session_dir,
                                    std::uint64_t frame_index, std::uint64_t total_frames);
core::Reply save_annotations_in(const std::filesystem::path& sessions_root, const std::string& session_dir,
                                const std::string& data);
core::Reply load_annotations_in(const std::filesystem::path& sessions_root, const std::string& session_dir);
core::Reply get_capture_size_in(const std::filesystem::path& sessions_root, const std::string& session_dir);

}  // namespace pv::recording
