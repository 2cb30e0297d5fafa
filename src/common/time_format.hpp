#pragma once
// The local-time texts of the stored records, from a moment already turned into local time (the
// platform's wall clock does that). Month names are English whatever the process locale.
#include <ctime>
#include <string>

namespace pv {

struct LocalTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The calendar fields of `tm` (as localtime_r or gmtime_r fill it), with the millisecond.
LocalTime local_time_of(const std::tm& tm, int millisecond);

// "%d %b %Y, %H:%M": a crell's date, a pattern's recorded_at, the brain's last_updated.
std::string format_display_date(const LocalTime& t);
// "Task — %d %b %Y %H:%M": a crell's default title.
std::string format_default_task_title(const LocalTime& t);
// "%Y%m%d%H%M%S%3f": pattern ids.
std::string format_id_stamp(const LocalTime& t);
// "%Y%m%d_%H%M%S": session folder names.
std::string format_session_folder(const LocalTime& t);

}  // namespace pv
