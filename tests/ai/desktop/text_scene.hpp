#pragma once
// Runs pv_text_window with one of its scenes on a display and collects the texts it drew.
#include <memory>
#include <string>
#include <vector>

#include "desktop/processes.hpp"

namespace pv::test {

struct ShownText {
    std::string text;
    int x = -1, y = -1, w = 0, h = 0;  // ink rectangle in screen pixels; x -1: place unknown
};

class TextScene {
public:
    // Waits (bounded) until the window has been drawn; ready() tells whether it was.
    TextScene(const std::string& program, const std::string& scene, const std::string& display,
              const std::vector<std::string>& extra = {});
    bool ready() const { return ready_; }
    const std::vector<ShownText>& texts() const { return texts_; }
    const ShownText* find(const std::string& text) const;
    // The window's X11 id when it was placed with --at, else 0.
    unsigned long window() const { return window_; }

private:
    std::unique_ptr<LineChild> child_;
    bool ready_ = false;
    std::vector<ShownText> texts_;
    unsigned long window_ = 0;
};

// The words of a text for counting: split at white space, punctuation trimmed at both ends.
std::vector<std::string> words_of(const std::string& text);
// How many of `known` (as a multiset) appear among `found`.
std::size_t words_matched(const std::vector<std::string>& known, const std::vector<std::string>& found);

}  // namespace pv::test
