#pragma once
// The rectangles a click-label test application logs of its controls and of the items of its
// open popups, in device pixels.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace pv::test {

struct Control {
    int x = 0, y = 0, width = 0, height = 0;
    std::string name;
    int cx() const { return x + width / 2; }
    int cy() const { return y + height / 2; }
};

// The rectangles the log names by `kind` ("control", "item"), from its line `since` on; with
// `since_ready` those of the window's last report only.
std::vector<Control> rectangles_in(const std::filesystem::path& log, const std::string& kind, bool since_ready,
                                   std::size_t since = 0);

}  // namespace pv::test
