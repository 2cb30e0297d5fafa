#pragma once
// The events log of one recording session and the folder its click crops go to. Lines reach it
// whole or not at all (AppendFile), under a lock of its own that the input callback never
// takes: a slow disk holds up the event writer, never the user's input.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/append_file.hpp"
#include "common/result.hpp"

namespace pv::recording {

class SessionLog {
public:
    SessionLog(std::filesystem::path dir, AppendFile file) : dir_(std::move(dir)), file_(std::move(file)) {}

    // Opens (creating it when missing) the events log of the session folder for appending.
    static Result<std::shared_ptr<SessionLog>> open(const std::filesystem::path& dir);

    const std::filesystem::path& dir() const { return dir_; }

    // Appends the line whole; false when nothing of it was written (closed, a failed write).
    bool append(std::string_view line);
    // No line is written after this.
    void close();
    bool is_open();

    // Held across taking lines off the writer's queue and writing them, so lines written by
    // the writer and by a flush at the stop keep their order. Lock order: this, then the queue.
    std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(mutex_); }
    // append() for a caller that holds hold().
    bool append_held(std::string_view line);

private:
    std::filesystem::path dir_;
    std::mutex mutex_;
    AppendFile file_;
};

}  // namespace pv::recording
