/*
 * Decides which file runs the model server. The configured path comes first; otherwise it takes
 * the first absolute search-path folder that holds an executable "ollama".
 */
#include "core/server_program.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace pv::core {

namespace fs = std::filesystem;

bool is_executable_file(const fs::path& path) {
    struct stat st{};
    // stat follows links, so a dangling link fails here. access checks the executable bit against
    // the real user.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<fs::path> find_server_program(const fs::path& program_path, std::string_view search_path) {
    if (is_executable_file(program_path)) return program_path;
    while (!search_path.empty()) {
        auto colon = search_path.find(':');
        std::string_view dir = search_path.substr(0, colon);
        // The last entry has no colon, so npos takes the rest and empties the list, which ends the
        // loop. "/a::/b" yields "/a", "" and "/b".
        search_path = colon == std::string_view::npos ? std::string_view{} : search_path.substr(colon + 1);
        // Only absolute folders: an empty or relative entry would mean the working folder.
        if (dir.empty() || dir.front() != '/') continue;
        fs::path candidate = fs::path(dir) / "ollama";
        if (is_executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace pv::core
