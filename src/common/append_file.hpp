#pragma once
// A file opened for appending in which every line is one unbuffered write, so nothing is lost
// when the process ends without closing it, and is written whole or not at all, so a full disk
// never leaves half a line for the next one to be glued to.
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
    // Writes the bytes at the end; a write cut short (a full disk, a size limit) is taken back
    // to the length the file had before, so the file holds all of them or none. The caller is
    // the file's only writer.
    Status write(std::string_view bytes);
    bool is_open() const { return fd_ >= 0; }
    void close();

private:
    int fd_ = -1;
    // A cut-short write could not be taken back: the next bytes begin on a line of their own.
    bool torn_ = false;
};

}  // namespace pv
