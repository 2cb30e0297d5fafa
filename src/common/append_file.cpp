/*
 * Appends bytes to a file through one descriptor opened with O_APPEND; the object can be moved but
 * not copied, and the descriptor is closed on destruction or move-assignment. write records the
 * file size first, then loops over short writes. If some bytes went out and truncating back fails,
 * torn_ makes the next write begin with a newline.
 */
#include "common/append_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/files.hpp"

namespace pv {

AppendFile::~AppendFile() { close(); }

AppendFile::AppendFile(AppendFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Result<AppendFile> AppendFile::open(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Error{os_error_text(errno)};
    AppendFile f;
    f.fd_ = fd;
    return f;
}

Status AppendFile::write(std::string_view bytes) {
    if (fd_ < 0) return Error{"file is not open"};
    std::string joined;
    if (torn_) {
        joined.reserve(bytes.size() + 1);
        joined += '\n';
        joined += bytes;
        bytes = joined;
    }
    struct stat st{};
    // A failed fstat gives -1, so a cut-short write is then marked torn rather than truncated.
    const off_t before = ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write returning 0 would loop forever, so it is reported as ENOSPC.
            const int err = n < 0 ? errno : ENOSPC;
            if (done > 0 && (before < 0 || ::ftruncate(fd_, before) != 0)) torn_ = true;
            return Error{os_error_text(err)};
        }
        done += static_cast<std::size_t>(n);  // short write: try the rest
    }
    torn_ = false;
    return Status::success();
}

void AppendFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace pv
