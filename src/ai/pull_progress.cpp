#include "ai/pull_progress.hpp"

#include <algorithm>
#include <cctype>

#include "common/text.hpp"

namespace pv::ai {

int next_pull_percent(int c, std::string_view line) {
    if (line.find("success") != std::string_view::npos) return 100;
    if (line.find("verifying") != std::string_view::npos) return 90;
    if (line.find("pulling") != std::string_view::npos) return std::min(c, 80) + 5;
    return c;
}

bool is_layer_progress(std::string_view line) {
    constexpr std::string_view prefix = "pulling ";
    if (line.substr(0, prefix.size()) != prefix) return false;
    line.remove_prefix(prefix.size());
    std::size_t hex = 0;
    while (hex < line.size() && std::isxdigit(static_cast<unsigned char>(line[hex]))) ++hex;
    return hex >= 4 && (hex == line.size() || !std::isalnum(static_cast<unsigned char>(line[hex])));
}

void LineSplitter::feed(std::string_view bytes) {
    for (char c : bytes) take(c);
}

void LineSplitter::take(char c) {
    const auto b = static_cast<unsigned char>(c);
    // A line end also ends any escape left open, so a broken sequence cannot swallow lines.
    if (c == '\r' || c == '\n') {
        escape_ = Escape::none;
        end_piece(c == '\n');
        return;
    }
    after_cr_ = false;
    piece_begun_ = true;
    switch (escape_) {
    case Escape::none:
        if (b == 0x1b) {
            escape_ = Escape::start;
            return;
        }
        if (text_.size() <= kMaxPullLineBytes) text_.push_back(c);
        return;
    case Escape::start:
        if (b < 0x20 || b > 0x7e) {
            escape_ = Escape::none;
            break;  // a lone ESC: the byte is text
        }
        escape_ = c == '[' ? Escape::csi : c == ']' ? Escape::osc : b <= 0x2f ? Escape::intermediate : Escape::none;
        return;
    case Escape::csi:
        if (b >= 0x20 && b <= 0x3f) return;
        escape_ = Escape::none;
        if (b <= 0x7e && b >= 0x40) {
            // Moving the cursor back (to a column, up, to a position) starts a redraw: it ends
            // the line the way a carriage return does.
            if (c == 'G' || c == 'A' || c == 'F' || c == 'E' || c == 'H' || c == 'f') end_piece(false);
            return;
        }
        break;  // not a sequence after all: the byte is text
    case Escape::intermediate:
        if (b >= 0x20 && b <= 0x2f) return;
        escape_ = Escape::none;
        if (b >= 0x30 && b <= 0x7e) return;
        break;
    case Escape::osc:
        if (b == 0x07) escape_ = Escape::none;
        else if (b == 0x1b) escape_ = Escape::osc_escape;
        return;
    case Escape::osc_escape:
        escape_ = Escape::none;
        return;
    }
    take(c);
}

void LineSplitter::end_piece(bool line_feed) {
    // The feed of a CR LF pair after a line is no second line; a CR LF on its own is an empty one.
    const bool crlf = line_feed && after_cr_ && !piece_begun_;
    const bool lone_empty_line = line_feed && !piece_begun_ && !crlf;
    after_cr_ = !line_feed && (piece_begun_ || after_cr_);
    piece_begun_ = false;
    std::string line = cut_utf8(text_, kMaxPullLineBytes);
    text_.clear();
    if (!line.empty() || lone_empty_line) on_line_(line);
}

void LineSplitter::finish() {
    escape_ = Escape::none;
    if (!text_.empty()) end_piece(false);
    piece_begun_ = false;
    after_cr_ = false;
}

}  // namespace pv::ai
