#include "ai/pull_progress.hpp"

#include <algorithm>

namespace pv::ai {

int next_pull_percent(int c, std::string_view line) {
    if (line.find("success") != std::string_view::npos) return 100;
    if (line.find("verifying") != std::string_view::npos) return 90;
    if (line.find("pulling") != std::string_view::npos) return std::min(c, 80) + 5;
    return c;
}

void LineSplitter::feed(std::string_view bytes) {
    for (;;) {
        auto nl = bytes.find('\n');
        if (nl == std::string_view::npos) {
            pending_.append(bytes);
            return;
        }
        pending_.append(bytes.substr(0, nl));
        bytes.remove_prefix(nl + 1);
        if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
        std::string line = std::move(pending_);
        pending_.clear();
        on_line_(line);
    }
}

void LineSplitter::finish() {
    if (pending_.empty()) return;
    std::string line = std::move(pending_);
    pending_.clear();
    on_line_(line);
}

}  // namespace pv::ai
