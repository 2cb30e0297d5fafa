#include "common/append_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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
    for (;;) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{os_error_text(errno)};
        if (static_cast<std::size_t>(n) == bytes.size()) return Status::success();
        bytes.remove_prefix(static_cast<std::size_t>(n));  // short write: finish the rest
    }
}

void AppendFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace pv
