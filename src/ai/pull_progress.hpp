#pragma once
// The model download's progress from the download program's output lines.
#include <functional>
#include <string>
#include <string_view>

namespace pv::ai {

inline constexpr int kPullStartPercent = 10;

// The progress number after one output line: 100 for "success", else 90 for "verifying",
// else min(c, 80) + 5 for "pulling", else unchanged. Events carry min(c, 99).
int next_pull_percent(int c, std::string_view line);

// Cuts a byte stream into lines at line feeds, dropping one carriage return just before each
// feed; the rest after the last feed is a line of its own when the stream ends.
class LineSplitter {
public:
    explicit LineSplitter(std::function<void(std::string_view)> on_line) : on_line_(std::move(on_line)) {}
    void feed(std::string_view bytes);
    void finish();

private:
    std::function<void(std::string_view)> on_line_;
    std::string pending_;
};

}  // namespace pv::ai
