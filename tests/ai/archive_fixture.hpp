/*
 * Builds gzip-compressed tar archives in memory from a list of Member descriptions, so tests can
 * feed hand-made archives to installation code. The helpers file, symlink, hardlink and fifo each
 * fill only the fields their kind needs. make_tar_gz then writes every member through libarchive,
 * with a gzip filter and the restricted pax format, into a 1 MiB buffer. It returns as many bytes
 * as libarchive reported in `used`.
 */
#pragma once
// Builds small gzip-compressed tar archives in memory for the installation tests.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace pv::test {

struct Member {
    std::string name;
    std::string content;       // regular files
    unsigned mode = 0644;
    std::string symlink_to;    // a symbolic link when set
    std::string hardlink_to;   // a hard link when set
    bool fifo = false;
};

inline Member file(std::string name, std::string content, unsigned mode = 0644) {
    Member m;
    m.name = std::move(name);
    m.content = std::move(content);
    m.mode = mode;
    return m;
}
inline Member symlink(std::string name, std::string to) {
    Member m;
    m.name = std::move(name);
    m.mode = 0777;
    m.symlink_to = std::move(to);
    return m;
}
inline Member hardlink(std::string name, std::string to) {
    Member m;
    m.name = std::move(name);
    m.hardlink_to = std::move(to);
    return m;
}
inline Member fifo(std::string name) {
    Member m;
    m.name = std::move(name);
    m.fifo = true;
    return m;
}

inline std::string make_tar_gz(const std::vector<Member>& members) {
    std::vector<char> buf(1 << 20);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, buf.data(), buf.size(), &used);
    for (const auto& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        archive_entry_set_perm(e, m.mode);
        // The kind is picked in this order: a member with both link targets set becomes a symbolic
        // link, and fifo is looked at only when neither link is set.
        if (!m.symlink_to.empty()) {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, m.symlink_to.c_str());
        } else if (!m.hardlink_to.empty()) {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_hardlink(e, m.hardlink_to.c_str());
        } else if (m.fifo) {
            archive_entry_set_filetype(e, AE_IFIFO);
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            // Only plain files get a size; links and fifos keep a zero size and carry no data.
            archive_entry_set_size(e, static_cast<la_int64_t>(m.content.size()));
        }
        archive_write_header(a, e);
        // Data follows the header only for plain files, and only when they have content, so an
        // empty file is just a header.
        if (!m.content.empty() && m.symlink_to.empty() && m.hardlink_to.empty())
            archive_write_data(a, m.content.data(), m.content.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buf.data(), used);
}

}  // namespace pv::test
