/*
 * Formats LocalTime fields into fixed text layouts with snprintf, taking month abbreviations from
 * a table so the process locale has no effect.
 */
#include "common/time_format.hpp"

#include <cstdio>

namespace pv {

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const char* month_name(const LocalTime& t) { return t.month >= 1 && t.month <= 12 ? kMonths[t.month - 1] : "???"; }

}  // namespace

LocalTime local_time_of(const std::tm& tm, int millisecond) {
    LocalTime t;
    // std::tm counts years from 1900 and months from 0, so tm_mon 0 becomes month 1.
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.millisecond = millisecond;
    return t;
}

std::string format_display_date(const LocalTime& t) {
    char buf[64];
    // Day, hour and minute are zero-padded: day 5 at hour 9, minute 3 gives "05", then the month
    // and year, then "09:03".
    std::snprintf(buf, sizeof buf, "%02d %s %04d, %02d:%02d", t.day, month_name(t), t.year, t.hour, t.minute);
    return buf;
}

std::string format_default_task_title(const LocalTime& t) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "Task \xE2\x80\x94 %02d %s %04d %02d:%02d", t.day, month_name(t), t.year, t.hour,
                  t.minute);
    return buf;
}

std::string format_id_stamp(const LocalTime& t) {
    char buf[64];
    // The fixed widths give 17 digits, with millisecond 7 printed as 007, so stamps with
    // four-digit years sort in time order.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%03d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                  t.millisecond);
    return buf;
}

std::string format_session_folder(const LocalTime& t) {
    char buf[64];
    // Same layout without milliseconds, with an underscore between the date and the time.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

}  // namespace pv
