// Whole-file writes of the pattern store. Both go through a temporary file in the same folder
// whose name never ends in ".json", so a reader of the store never meets half a pattern.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "common/files.hpp"
#include "common/time_format.hpp"
#include "learning/pattern_store.hpp"

namespace pv::learning {

namespace fs = std::filesystem;

namespace {

struct TempFile {
    fs::path path;
    int error = 0;
};

Status error_status(int err) { return Error{os_error_text(err)}; }

// Creates and fills a fresh temporary file beside the target.
TempFile write_temp(const fs::path& target, std::string_view content) {
    static std::atomic<unsigned> counter{0};
    TempFile out;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path tmp = target.parent_path() /
                       ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                        std::to_string(now_ms()) + "-" + std::to_string(counter++));
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            out.error = errno;
            return out;
        }
        const char* p = content.data();
        std::size_t left = content.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                out.error = errno;
                ::close(fd);
                ::unlink(tmp.c_str());
                return out;
            }
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0) {
            out.error = errno;
            ::unlink(tmp.c_str());
            return out;
        }
        out.path = std::move(tmp);
        return out;
    }
    out.error = EEXIST;
    return out;
}

}  // namespace

Status create_new_file(const fs::path& path, std::string_view content) {
    TempFile tmp = write_temp(path, content);
    if (tmp.error) return error_status(tmp.error);
    if (::renameat2(AT_FDCWD, tmp.path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return Status::success();
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // File systems without no-replace renames: a hard link fails on any existing entry too.
        if (::link(tmp.path.c_str(), path.c_str()) == 0) {
            ::unlink(tmp.path.c_str());
            return Status::success();
        }
        err = errno;
    }
    ::unlink(tmp.path.c_str());
    return error_status(err);
}

Status replace_file(const fs::path& path, std::string_view content) {
    TempFile tmp = write_temp(path, content);
    if (tmp.error) return error_status(tmp.error);
    if (::rename(tmp.path.c_str(), path.c_str()) == 0) return Status::success();
    int err = errno;
    ::unlink(tmp.path.c_str());
    return error_status(err);
}

}  // namespace pv::learning
