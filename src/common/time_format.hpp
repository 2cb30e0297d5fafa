#pragma once
// Wall-clock time and the local-time texts of the stored records. Month names are English
// whatever the process locale.
#include <cstdint>
#include <string>

namespace pv {

// Whole milliseconds since the Unix epoch from the precise wall clock; 0 before 1970.
std::uint64_t now_ms();

// "%d %b %Y, %H:%M" in local time: a crell's date, a pattern's recorded_at, the brain's
// last_updated.
std::string format_display_date(std::uint64_t ms);
// "Task — %d %b %Y %H:%M": a crell's default title.
std::string format_default_task_title(std::uint64_t ms);
// "%Y%m%d%H%M%S%3f": pattern ids.
std::string format_id_stamp(std::uint64_t ms);
// "%Y%m%d_%H%M%S": session folder names.
std::string format_session_folder(std::uint64_t ms);

}  // namespace pv
