#pragma once
// A file opened for appending in which every line is one unbuffered write, so nothing is lost
// when the process ends without closing it.
#include <filesystem>
#include <string_view>

#include "common/result.hpp"

namespace pv {

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens (creating it 0600 when missing) for appending.
    static Result<AppendFile> open(const std::filesystem::path& path);
    // Writes the bytes in one write call.
    Status write(std::string_view bytes);
    bool is_open() const { return fd_ >= 0; }
    void close();

private:
    int fd_ = -1;
};

}  // namespace pv
