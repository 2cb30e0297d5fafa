// New pattern files: written beside the target under a name that never ends in ".json", then
// moved into place without replacing anything, so a reader never meets half a pattern.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/files.hpp"
#include "learning/pattern_store.hpp"

namespace pv::learning {

namespace fs = std::filesystem;

Status create_new_file(const fs::path& path, std::string_view content) {
    auto tmp = write_temp_beside(path, content);
    if (!tmp) return Error{tmp.error()};
    int err = 0;
    if (::renameat2(AT_FDCWD, tmp->c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return Status::success();
    err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // File systems without no-replace renames: a hard link fails on any existing entry too.
        if (::link(tmp->c_str(), path.c_str()) == 0) {
            ::unlink(tmp->c_str());
            return Status::success();
        }
        err = errno;
    }
    ::unlink(tmp->c_str());
    return Error{os_error_text(err)};
}

}  // namespace pv::learning
