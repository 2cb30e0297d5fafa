#pragma once
// The one way the events log of a session folder is read, shared by every reader so that they
// agree on which logs give events.
#include <filesystem>
#include <vector>

#include "common/json.hpp"

namespace pv::recording {

// The events of the folder's events.jsonl (parse_event_lines). A log that is missing, is not a
// regular file, cannot be read, or is not valid UTF-8 as a whole gives none, so a reader that
// rewrites the log never rewrites one it could not take in whole.
std::vector<json::Value> read_events_log(const std::filesystem::path& session_dir);

}  // namespace pv::recording
