#include "common/folder_listing.hpp"


#include <cerrno>
#include <cstring>

#include "common/files.hpp"

namespace pv {

Result<std::vector<std::string>> list_folder_names(const std::filesystem::path& dir, ReadFolderEntry next) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return Error{os_error_text(errno)};
    // A lasting fault (a failing disk) would fail forever: give up after a few in a row.
    constexpr int kFailuresInARow = 4;
    std::vector<std::string> names;
    for (int failures = 0; failures < kFailuresInARow;) {
        errno = 0;
        dirent* e = next(d);
        if (!e) {
            if (errno == 0) break;  // the end
            ++failures;
            continue;
        }
        failures = 0;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

}  // namespace pv
