#pragma once
// File helpers: whole-file reads, atomic whole-file writes, private modes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace pv {

// The whole file, or none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);
// Reads the whole file; the error is the operating system's text.
Result<std::string> read_file_or_error(const std::filesystem::path& path);
// Reads a file whose name comes from outside: a link in the last part of the path is never
// followed, the open never blocks, and only a regular file of at most max_bytes is read. A link
// or another kind of entry fails like a missing file (ENOENT); a folder fails with EISDIR; a
// longer file with EFBIG. `err`, when given, receives the error number.
Result<std::string> read_file_no_follow(const std::filesystem::path& path, std::size_t max_bytes,
                                        int* err = nullptr);
// Which file a path named when it was read: a rewrite can then tell whether the path still
// holds that file, or whether it was removed or replaced meanwhile.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
// An open handle of a file that was read. While it is held, the file's identity names no other
// file: the system gives a removed file's inode number to a new file only once the last handle
// of the old one is closed.
class HeldFile {
public:
    HeldFile() = default;
    HeldFile(int fd, FileIdentity identity) : fd_(fd), identity_(identity) {}
    HeldFile(HeldFile&& o) noexcept : fd_(o.fd_), identity_(o.identity_) { o.fd_ = -1; }
    HeldFile& operator=(HeldFile&& o) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile();
    const FileIdentity& identity() const { return identity_; }

private:
    int fd_ = -1;
    FileIdentity identity_;
};
struct HeldText {
    std::string text;
    HeldFile file;
};
// read_file_no_follow, the file kept open for a rewrite that must know it is still there.
Result<HeldText> read_held_no_follow(const std::filesystem::path& path, std::size_t max_bytes);

// The same for a store file the program keeps (configuration, crells, brain), which a user may
// have replaced by a link of their own: the link is followed, the rest holds.
Result<std::string> read_store_file(const std::filesystem::path& path, std::size_t max_bytes, int* err = nullptr);

// A fresh temporary file (mode 0600) beside the target, holding the content, flushed to disk
// unless `flush` is false (the caller then flushes many at once with sync_file_system).
// Its name starts with "." and never ends like the target, so readers of a folder skip it.
Result<std::filesystem::path> write_temp_beside(const std::filesystem::path& target, std::string_view content,
                                                bool flush = true);
// Flushes everything written to the file system that holds the folder: one flush for many
// temporary files before they are moved into place.
Status sync_file_system(const std::filesystem::path& dir);
// Moves a temporary file to the path unless something is there (EEXIST then, a dangling link
// included); the temporary file is gone either way.
Status move_into_place_no_replace(const std::filesystem::path& tmp, const std::filesystem::path& path);

// Replaces the file whole: a temporary file in the same folder (mode 0600), then rename, so a
// reader never sees half a file and a crash never truncates it.
Status write_file_atomic(const std::filesystem::path& path, std::string_view content);

// Replaces the file whole, as write_file_atomic does, but only while the path still holds the
// file `read`: a file removed or replaced since it was read stays removed or replaced.
// True when the content went in; false when the path no longer held that file (nothing
// changed); the error is the operating system's text. Of a removal racing the replace, the
// removal wins: the new content never brings a removed file back. `before_replace`, when
// given, runs once the new content is on disk and just before it goes in.
Result<bool> replace_file_if_unchanged(const std::filesystem::path& path, std::string_view content,
                                       const HeldFile& read,
                                       const std::function<void()>& before_replace = {});

// Creates the file whole and never replaces anything at the path, a dangling link included
// (EEXIST then): written beside the target, then moved into place, so a reader never meets
// half a file. The error is the operating system's text.
Status create_new_file(const std::filesystem::path& path, std::string_view content);

// Removes, in that folder only, the temporary files that write_temp_beside left behind for a
// process that is gone (".<name>.tmp-<pid>-<n>"): what a killed write leaves, which can hold a
// sealed configuration. Files of a process still running are its own and stay.
void remove_stale_temp_files(const std::filesystem::path& dir);

// Keeps an unreadable store file aside as "<name>.bad-<ms>" before it is overwritten.
void keep_aside(const std::filesystem::path& path);

// Creates the folder and its parents with mode 0700 for the folders it creates; errors ignored.
void create_private_dirs(const std::filesystem::path& dir);

// The user's own temporary folder, for files with fixed names: "parvolin-<uid>" in
// $XDG_RUNTIME_DIR (else the system's temporary folder), created 0700. Refused when something
// else stands there: a link, another user's folder, or one that others may enter.
Result<std::filesystem::path> private_temp_dir();

// Writes all the bytes to the descriptor, going on after short writes and interruptions.
Status write_all(int fd, std::string_view bytes);

// The text of an operating-system error number ("No such file or directory").
std::string os_error_text(int err);

}  // namespace pv
