#include "recording/events_log.hpp"

#include "common/files.hpp"
#include "common/text.hpp"
#include "recording/event_lines.hpp"
#include "recording/session_files.hpp"

namespace pv::recording {

std::vector<json::Value> read_events_log(const std::filesystem::path& session_dir) {
    auto text = read_file_no_follow(session_dir / kEventsFileName, kMaxEventsFileBytes);
    if (!text || !is_valid_utf8(*text)) return {};
    return parse_event_lines(*text);
}

}  // namespace pv::recording
