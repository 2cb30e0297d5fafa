#include "common/time_format.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace pv {

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::tm local(std::uint64_t ms) {
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    return tm;
}

}  // namespace

std::uint64_t now_ms() {
    auto d = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::string format_display_date(std::uint64_t ms) {
    std::tm t = local(ms);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d %s %04d, %02d:%02d", t.tm_mday, kMonths[t.tm_mon],
                  t.tm_year + 1900, t.tm_hour, t.tm_min);
    return buf;
}

std::string format_default_task_title(std::uint64_t ms) {
    std::tm t = local(ms);
    char buf[80];
    std::snprintf(buf, sizeof buf, "Task \xE2\x80\x94 %02d %s %04d %02d:%02d", t.tm_mday,
                  kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min);
    return buf;
}

std::string format_id_stamp(std::uint64_t ms) {
    std::tm t = local(ms);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%03u", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<unsigned>(ms % 1000));
    return buf;
}

std::string format_session_folder(std::uint64_t ms) {
    std::tm t = local(ms);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d_%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

}  // namespace pv
