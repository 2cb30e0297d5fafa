#pragma once
// The model download's progress from the download program's output lines.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pv::ai {

inline constexpr int kPullStartPercent = 10;
// Far above any real progress line; the rest of a longer line is dropped.
inline constexpr std::size_t kMaxPullLineBytes = 4096;
// Lines of one download sent as events; a real download stays far below. Later lines still
// count for the outcome.
inline constexpr std::size_t kMaxPullEvents = 100000;

// The progress number after one output line: 100 for "success", else 90 for "verifying",
// else min(c, 80) + 5 for "pulling", else unchanged. Events carry min(c, 99).
int next_pull_percent(int c, std::string_view line);

// "pulling <digest>…": the program reports bytes of a layer, so the download itself has begun
// (unlike "pulling manifest", which a name that does not exist also prints).
bool is_layer_progress(std::string_view line);

// Cuts the download program's output into lines. The program redraws its progress lines in
// place, so a line ends at a line feed, at a carriage return, at both together, or at an
// escape that moves the cursor back (ESC [ … G, A, E, F, H or f); terminal escape sequences
// (ESC [ … final, ESC ] … BEL or ESC \, ESC and one character) are removed. A raw
// empty line (a lone line feed) is a line; a piece that held only escapes is none. Each line
// keeps at most kMaxPullLineBytes bytes, cut at a whole character.
class LineSplitter {
public:
    explicit LineSplitter(std::function<void(std::string_view)> on_line) : on_line_(std::move(on_line)) {}
    void feed(std::string_view bytes);
    void finish();

private:
    enum class Escape { none, start, csi, intermediate, osc, osc_escape };
    void end_piece(bool line_feed);
    void take(char c);

    std::function<void(std::string_view)> on_line_;
    std::string text_;          // the piece so far, escapes removed, at most one byte past the cap
    bool piece_begun_ = false;  // any byte since the last line end, escapes included
    bool after_cr_ = false;
    Escape escape_ = Escape::none;
};

}  // namespace pv::ai
