/*
 * Hashes bytes with libsodium's SHA-256 and unpacks an archive through libarchive in two passes.
 * check_archive_members reads only the headers and stops at the first member whose name or link
 * target is absolute or holds "..", or whose type is not a regular file, folder, symbolic link or
 * hard link. unpack_archive runs that check, then opens the archive afresh and writes each member
 * below dest, prefixing both its name and any hard-link target with the folder. Both passes open
 * the archive through open_archive, so they accept the same compressions and formats.
 */
#include "ai/server_archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "common/files.hpp"

namespace pv::ai {

namespace fs = std::filesystem;

Sha256::Sha256() { crypto_hash_sha256_init(&state_); }

void Sha256::update(std::string_view bytes) {
    crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Finalising consumes the state. Each digest byte becomes two digits, high nibble first: 0x3c
// gives "3" (0x3c >> 4) then "c" (0x3c & 15 = 12), so the 32-byte digest yields 64 characters.
std::string Sha256::hex_digest() {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state_, digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Only gzip, xz and zstd compression and the tar and zip formats are enabled, so any other kind
// fails here with libarchive's message. 65536 is the read block size in bytes.
Result<Reader> open_archive(const fs::path& path) {
    Reader r(archive_read_new(), archive_read_free);
    if (!r) return Error{"the archive reader could not start"};
    archive_read_support_filter_gzip(r.get());
    archive_read_support_filter_xz(r.get());
    archive_read_support_filter_zstd(r.get());
    archive_read_support_format_tar(r.get());
    archive_read_support_format_zip(r.get());
    if (archive_read_open_filename(r.get(), path.c_str(), 65536) != ARCHIVE_OK)
        return Error{std::string("the archive cannot be read: ") + archive_error_string(r.get())};
    return r;
}

// Compares whole path components, so "a..b" passes while "a/../b" is caught.
bool has_dot_dot(const fs::path& p) {
    for (const auto& part : p)
        if (part == "..") return true;
    return false;
}

// Returns a description of the first rule broken, or nothing when the member may be unpacked. A
// hard link is judged only by its target, before the type switch.
std::optional<std::string> member_fault(archive_entry* e) {
    const char* raw = archive_entry_pathname(e);
    if (!raw || !*raw) return "a member without a name";
    fs::path name(raw);
    if (name.is_absolute()) return std::string("the absolute member \"") + raw + "\"";
    if (has_dot_dot(name)) return std::string("the member \"") + raw + "\" climbing out with \"..\"";
    if (const char* hard = archive_entry_hardlink(e)) {
        fs::path target(hard);
        if (target.is_absolute() || has_dot_dot(target))
            return std::string("the link \"") + raw + "\" to \"" + hard + "\" outside the program folder";
        return std::nullopt;
    }
    // Only regular files, folders and symbolic links pass; devices, pipes and sockets fall to the
    // default case.
    switch (archive_entry_filetype(e)) {
        case AE_IFREG:
        case AE_IFDIR:
            return std::nullopt;
        case AE_IFLNK: {
            const char* to = archive_entry_symlink(e);
            if (!to || !*to) return std::string("the link \"") + raw + "\" without a target";
            // A target that never climbs points at or below its own folder, and so does any
            // chain of such links: the folder cannot be left through them.
            fs::path target(to);
            if (target.is_absolute() || has_dot_dot(target))
                return std::string("the link \"") + raw + "\" to \"" + to + "\" outside the program folder";
            return std::nullopt;
        }
        default:
            return std::string("the special file \"") + raw + "\"";
    }
}

}  // namespace

// Reads headers only, never member data. An archive with no members succeeds.
Status check_archive_members(const fs::path& archive) {
    auto r = open_archive(archive);
    if (!r) return Error{r.error()};
    archive_entry* e = nullptr;
    for (;;) {
        int rc = archive_read_next_header(r->get(), &e);
        if (rc == ARCHIVE_EOF) return Status::success();
        // libarchive's warnings rank above ARCHIVE_WARN's failures, so a warning is passed over
        // and only a failed or fatal read stops the loop.
        if (rc < ARCHIVE_WARN)
            return Error{std::string("the archive cannot be read: ") + archive_error_string(r->get())};
        if (auto fault = member_fault(e))
            return Error{"the model server archive holds " + *fault + "; nothing was unpacked"};
    }
}

// The archive is opened a second time for unpacking, so that pass starts again from the first
// member after the check has read to the end.
Status unpack_archive(const fs::path& archive, const fs::path& dest) {
    if (auto checked = check_archive_members(archive); !checked) return checked;
    create_private_dirs(dest);
    auto r = open_archive(archive);
    if (!r) return Error{r.error()};
    std::unique_ptr<struct archive, decltype(&archive_write_free)> w(archive_write_disk_new(), archive_write_free);
    if (!w) return Error{"the archive writer could not start"};
    // libarchive's own ".." guard as well, in case a member slipped past the check above (its
    // absolute-path guard cannot be used: the members are given the folder as prefix).
    archive_write_disk_set_options(w.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    archive_entry* e = nullptr;
    for (;;) {
        int rc = archive_read_next_header(r->get(), &e);
        if (rc == ARCHIVE_EOF) break;
        if (rc < ARCHIVE_WARN)
            return Error{std::string("the archive cannot be read: ") + archive_error_string(r->get())};
        archive_entry_set_pathname(e, (dest / archive_entry_pathname(e)).c_str());
        // The target is prefixed as well, so the link points at the unpacked copy below dest and
        // not at a path taken relative to the working folder.
        if (const char* hard = archive_entry_hardlink(e)) archive_entry_set_hardlink(e, (dest / hard).c_str());
        // The mask drops set-id bits and write access for group and others: 04777 becomes 0755,
        // and 0664 becomes 0644.
        archive_entry_set_perm(e, archive_entry_perm(e) & 0755);
        if (archive_write_header(w.get(), e) < ARCHIVE_WARN)
            return Error{std::string("the archive cannot be unpacked: ") + archive_error_string(w.get())};
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            // Each block comes with its offset within the member and is written at that same
            // offset.
            int d = archive_read_data_block(r->get(), &block, &size, &offset);
            if (d == ARCHIVE_EOF) break;
            if (d < ARCHIVE_WARN)
                return Error{std::string("the archive cannot be read: ") + archive_error_string(r->get())};
            if (archive_write_data_block(w.get(), block, size, offset) < ARCHIVE_WARN)
                return Error{std::string("the archive cannot be unpacked: ") + archive_error_string(w.get())};
        }
        if (archive_write_finish_entry(w.get()) < ARCHIVE_WARN)
            return Error{std::string("the archive cannot be unpacked: ") + archive_error_string(w.get())};
    }
    // The writer's close is checked as well, since it can still fail after every entry has been
    // written.
    if (archive_write_close(w.get()) != ARCHIVE_OK)
        return Error{std::string("the archive cannot be unpacked: ") + archive_error_string(w.get())};
    return Status::success();
}

}  // namespace pv::ai
