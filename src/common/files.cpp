#include "common/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "common/time_format.hpp"

namespace pv {

namespace fs = std::filesystem;

std::string os_error_text(int err) { return std::error_code(err, std::generic_category()).message(); }

namespace {
Result<std::string> read_file_opened(const fs::path& path, int flags) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) return Error{os_error_text(errno)};
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return Error{os_error_text(e)};
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}
}  // namespace

Result<std::string> read_file_or_error(const fs::path& path) { return read_file_opened(path, 0); }

std::optional<std::string> read_file(const fs::path& path) {
    auto r = read_file_or_error(path);
    if (!r) return std::nullopt;
    return std::move(r).value();
}

Status write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error{os_error_text(errno)};
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return Status::success();
}

std::optional<std::string> read_file_no_follow(const fs::path& path) {
    auto r = read_file_opened(path, O_NOFOLLOW);
    if (!r) return std::nullopt;
    return std::move(r).value();
}

Result<fs::path> write_temp_beside(const fs::path& target, std::string_view content) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path tmp = target.parent_path() / ("." + target.filename().string() + ".tmp-" +
                                               std::to_string(::getpid()) + "-" + std::to_string(counter++));
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return Error{os_error_text(errno)};
        }
        if (Status written = write_all(fd, content); !written) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return Error{written.error()};
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0) {
            int e = errno;
            ::unlink(tmp.c_str());
            return Error{os_error_text(e)};
        }
        return tmp;
    }
    return Error{os_error_text(EEXIST)};
}

Status write_file_atomic(const fs::path& path, std::string_view content) {
    auto tmp = write_temp_beside(path, content);
    if (!tmp) return Error{tmp.error()};
    if (::rename(tmp->c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp->c_str());
        return Error{os_error_text(e)};
    }
    return Status::success();
}

void keep_aside(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return;
    fs::path aside = path;
    aside += ".bad-" + std::to_string(now_ms());
    fs::rename(path, aside, ec);
}

void create_private_dirs(const fs::path& dir) {
    std::error_code ec;
    if (dir.empty() || fs::is_directory(dir, ec)) return;
    create_private_dirs(dir.parent_path());
    ::mkdir(dir.c_str(), 0700);
}

Result<fs::path> private_temp_dir() {
    fs::path base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') base = runtime;
    std::error_code ec;
    if (base.empty() || !fs::is_directory(base, ec)) {
        base = fs::temp_directory_path(ec);
        if (ec) return Error{ec.message()};
    }
    const uid_t uid = ::getuid();
    fs::path dir = base / ("parvolin-" + std::to_string(uid));
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Error{os_error_text(errno)};
    // Checked through a descriptor opened without following a link, so what is checked is what
    // stands there.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Error{"Temporary folder refused: " + os_error_text(errno)};
    struct stat st {};
    bool own = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
    if (own && (st.st_mode & 077) != 0) own = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!own) return Error{"Temporary folder refused: " + dir.string() + " is not private"};
    return dir;
}

}  // namespace pv
