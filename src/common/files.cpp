#include "common/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace pv {

namespace fs = std::filesystem;

std::string os_error_text(int err) { return std::error_code(err, std::generic_category()).message(); }

namespace {

Result<std::string> read_all(int fd) {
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

// Reads at most max_bytes from a regular file and closes it; a longer file fails with EFBIG.
// The size from fstat only sizes the buffer: a file can grow while it is read, and some
// (those of /proc) report none.
Result<std::string> read_bounded(int fd, const struct stat& st, std::size_t max_bytes, int* err) {
    auto fail = [fd, err](int e) -> Result<std::string> {
        ::close(fd);
        if (err) *err = e;
        return Error{os_error_text(e)};
    };
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail(EFBIG);
    std::string out;
    out.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : std::min<std::size_t>(max_bytes + 1, 65536));
    std::size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            if (have > max_bytes) return fail(EFBIG);
            out.resize(std::min(max_bytes + 1, have * 2));
        }
        ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    if (have > max_bytes) return fail(EFBIG);
    ::close(fd);
    out.resize(have);
    return out;
}

FileIdentity identity_of(const struct stat& st) {
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Opens without blocking (a FIFO would wait for a writer, a device for data) and reads only a
// regular file. Anything else fails like a missing file (ENOENT); a folder with EISDIR.
Result<std::string> read_regular(const fs::path& path, int flags, std::size_t max_bytes, int* err,
                                 HeldFile* held = nullptr) {
    auto fail = [err](int e) -> Result<std::string> {
        if (err) *err = e;
        return Error{os_error_text(e)};
    };
    if (path.native().find('\0') != std::string::npos) return fail(ENOENT);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
    if (fd < 0) return fail(errno == ELOOP ? ENOENT : errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = S_ISDIR(st.st_mode) ? EISDIR : ENOENT;
        ::close(fd);
        return fail(e);
    }
    if (held) {
        int keep = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (keep < 0) {
            int e = errno;
            ::close(fd);
            return fail(e);
        }
        *held = HeldFile(keep, identity_of(st));
    }
    return read_bounded(fd, st, max_bytes, err);
}
}  // namespace

Result<std::string> read_file_or_error(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error{os_error_text(errno)};
    return read_all(fd);
}

Result<std::string> read_file_no_follow(const fs::path& path, std::size_t max_bytes, int* err) {
    return read_regular(path, O_NOFOLLOW, max_bytes, err);
}

HeldFile& HeldFile::operator=(HeldFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        identity_ = o.identity_;
        o.fd_ = -1;
    }
    return *this;
}

HeldFile::~HeldFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<HeldText> read_held_no_follow(const fs::path& path, std::size_t max_bytes) {
    HeldFile held;
    auto text = read_regular(path, O_NOFOLLOW, max_bytes, nullptr, &held);
    if (!text) return Error{text.error()};
    return HeldText{std::move(text).value(), std::move(held)};
}

Result<std::string> read_store_file(const fs::path& path, std::size_t max_bytes, int* err) {
    return read_regular(path, 0, max_bytes, err);
}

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

Result<fs::path> write_temp_beside(const fs::path& target, std::string_view content, bool flush) {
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
        if ((flush && ::fsync(fd) != 0) || ::close(fd) != 0) {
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

namespace {

std::optional<FileIdentity> identity_at(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return identity_of(st);
}

}  // namespace

Result<bool> replace_file_if_unchanged(const fs::path& path, std::string_view content, const HeldFile& held,
                                       const std::function<void()>& before_replace) {
    const FileIdentity& read = held.identity();
    auto tmp = write_temp_beside(path, content);
    if (!tmp) return Error{tmp.error()};
    if (before_replace) before_replace();
    // An exchange needs something at the path, so a file removed meanwhile is never recreated;
    // a plain rename would put it back.
    if (::renameat2(AT_FDCWD, tmp->c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
        int err = errno;
        if (err != EINVAL && err != ENOSYS) {
            ::unlink(tmp->c_str());
            if (err == ENOENT) return false;
            return Error{os_error_text(err)};
        }
        // File systems without exchanges: the check and the rename are two steps, so a removal
        // between them can still lose; the window is one system call wide.
        if (identity_at(path) != read) {
            ::unlink(tmp->c_str());
            return false;
        }
        if (::rename(tmp->c_str(), path.c_str()) != 0) {
            err = errno;
            ::unlink(tmp->c_str());
            return Error{os_error_text(err)};
        }
        return true;
    }
    // The temporary name now holds what the path held. Another file put there since the read
    // (the pattern removed and imported again) is not ours to replace: it goes back. Removed
    // again meanwhile, it stays removed.
    if (identity_at(*tmp) != read) {
        (void)::renameat2(AT_FDCWD, tmp->c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
        ::unlink(tmp->c_str());
        return false;
    }
    ::unlink(tmp->c_str());
    return true;
}

Status sync_file_system(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error{os_error_text(errno)};
    int rc = ::syncfs(fd);
    int e = errno;
    ::close(fd);
    if (rc != 0) return Error{os_error_text(e)};
    return Status::success();
}

Status move_into_place_no_replace(const fs::path& tmp, const fs::path& path) {
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return Status::success();
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // File systems without no-replace renames: a hard link fails on any existing entry too.
        if (::link(tmp.c_str(), path.c_str()) == 0) {
            ::unlink(tmp.c_str());
            return Status::success();
        }
        err = errno;
    }
    ::unlink(tmp.c_str());
    return Error{os_error_text(err)};
}

Status create_new_file(const fs::path& path, std::string_view content) {
    auto tmp = write_temp_beside(path, content);
    if (!tmp) return Error{tmp.error()};
    return move_into_place_no_replace(*tmp, path);
}

namespace {

// The pid in ".<name>.tmp-<pid>-<n>", or 0 when the name is not of that form.
pid_t temp_file_owner(std::string_view name) {
    if (name.size() < 2 || name[0] != '.') return 0;
    auto all_digits = [](std::string_view t) {
        return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    std::size_t dash = name.rfind('-');
    std::size_t tmp = name.rfind(".tmp-", dash);
    if (dash == std::string_view::npos || tmp == std::string_view::npos || tmp == 0) return 0;
    std::string_view pid = name.substr(tmp + 5, dash - tmp - 5), n = name.substr(dash + 1);
    if (!all_digits(pid) || !all_digits(n) || pid.size() > 9) return 0;
    return static_cast<pid_t>(std::stol(std::string(pid)));
}

}  // namespace

void remove_stale_temp_files(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        pid_t owner = temp_file_owner(it->path().filename().native());
        if (owner <= 0 || owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // still running (or not ours to ask)
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() == fs::file_type::regular) ::unlink(it->path().c_str());
    }
}

void keep_aside(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return;
    fs::path aside = path;
    // The moment only tells kept copies apart; it is never shown or compared.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    aside += ".bad-" + std::to_string(ms);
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
