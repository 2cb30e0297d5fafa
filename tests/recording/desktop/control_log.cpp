/*
 * Parses lines of the form "kind x y width height name" from a test application's log into
 * rectangles, starting at line `since`.
 */
#include "desktop/control_log.hpp"

#include <sstream>

#include "common/files.hpp"

namespace pv::test {

std::vector<Control> rectangles_in(const std::filesystem::path& log, const std::string& kind, bool since_ready,
                                   std::size_t since) {
    std::vector<Control> out;
    std::istringstream in(read_file(log).value_or(""));
    std::size_t n = 0;
    for (std::string l; std::getline(in, l); ++n) {
        if (n < since) continue;
        std::istringstream words(l);
        std::string word;
        Control c;
        // A "ready" line drops everything gathered so far.
        if (since_ready && l == "ready") out.clear();
        if (words >> word >> c.x >> c.y >> c.width >> c.height && word == kind) {
            // The name is the rest of the line, without leading blanks.
            std::getline(words >> std::ws, c.name);
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace pv::test
