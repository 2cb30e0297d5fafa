#pragma once
// get_events_for_frame and save_annotations, the teaching view's reads and writes of a session
// folder.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/command.hpp"

namespace pv::recording {

core::Reply get_events_for_frame(core::CallEnv& env, std::string session_dir, std::uint64_t frame_index,
                                 std::uint64_t total_frames);
core::Reply save_annotations(core::CallEnv& env, std::string session_dir, std::string data);

core::Reply get_events_for_frame_in(const std::filesystem::path& sessions_root, const std::string& session_dir,
                                    std::uint64_t frame_index, std::uint64_t total_frames);
core::Reply save_annotations_in(const std::filesystem::path& sessions_root, const std::string& session_dir,
                                const std::string& data);

}  // namespace pv::recording
