/*
 * Opens a session folder's events file for appending and guards each write, close and open check
 * with the log's mutex; append() locks, then shares append_held() with callers already holding
 * hold().
 */
#include "recording/session_log.hpp"

#include "recording/session_files.hpp"

namespace pv::recording {

Result<std::shared_ptr<SessionLog>> SessionLog::open(const std::filesystem::path& dir) {
    auto file = AppendFile::open(dir / kEventsFileName);
    if (!file) return Error{file.error()};
    return std::make_shared<SessionLog>(dir, std::move(file).value());
}

bool SessionLog::append(std::string_view line) {
    auto g = hold();
    return append_held(line);
}

// Checks is_open() first, so a line after close() returns false without any write.
bool SessionLog::append_held(std::string_view line) { return file_.is_open() && file_.write(line).ok(); }

void SessionLog::close() {
    auto g = hold();
    file_.close();
}

bool SessionLog::is_open() {
    auto g = hold();
    return file_.is_open();
}

}  // namespace pv::recording
