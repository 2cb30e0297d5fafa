#include "platform/linux/system_info_linux.hpp"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <charconv>
#include <set>
#include <utility>

#include "common/files.hpp"

namespace pv::platform::linux_impl {

namespace {

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return UINT64_MAX;
    return r;
}

std::vector<std::string_view> split_spaces(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The kernel writes space, tab, line feed and backslash in mount paths as \ooo.
std::string unescape_mount_path(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && is_octal(s[i + 1]) && is_octal(s[i + 2]) &&
            is_octal(s[i + 3])) {
            int v = (s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0');
            if (v <= 0xff) {
                out.push_back(static_cast<char>(v));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
    std::vector<MountEntry> entries;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);

        // id parent major:minor root mount-point options [optional fields...] - type source ...
        auto f = split_spaces(line);
        if (f.size() < 9) continue;
        std::size_t sep = 6;
        while (sep < f.size() && f[sep] != "-") ++sep;
        if (sep + 1 >= f.size()) continue;
        if (f[2].find(':') == std::string_view::npos) continue;
        entries.push_back(MountEntry{std::string(f[2]), unescape_mount_path(f[4]),
                                     std::string(f[sep + 1])});
    }
    return entries;
}

bool is_local_disk_filesystem(std::string_view fs_type) {
    // An allow-list: anything unknown (new network or pseudo filesystems) stays out.
    static const std::set<std::string_view> local = {
        "ext2",  "ext3",  "ext4",    "xfs",      "btrfs",   "f2fs", "vfat",
        "msdos", "exfat", "ntfs",    "ntfs3",    "fuseblk", "zfs",  "jfs",
        "hfs",   "hfsplus", "reiserfs", "nilfs2", "bcachefs", "overlay",
    };
    return local.count(fs_type) > 0;
}

std::optional<FsSize> statvfs_size(const std::string& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
    std::uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    return FsSize{saturating_mul(st.f_blocks, unit), saturating_mul(st.f_bfree, unit)};
}

std::vector<VolumeSpace> qualifying_volumes(std::string_view mountinfo, const StatFsFn& stat_fs) {
    std::vector<VolumeSpace> out;
    std::set<std::string> seen_devices;
    for (const auto& m : parse_mountinfo(mountinfo)) {
        if (!is_local_disk_filesystem(m.fs_type) || m.mount_path.empty()) continue;
        // A filesystem mounted (or bind-mounted) at several places counts once, at its first
        // mount path, whether or not that one answers.
        if (!seen_devices.insert(m.device).second) continue;
        auto size = stat_fs(m.mount_path);
        if (!size || size->total_bytes == 0) continue;
        out.push_back(VolumeSpace{m.mount_path, size->total_bytes, size->free_bytes});
    }
    return out;
}

std::optional<std::uint64_t> parse_meminfo_total(std::string_view text) {
    constexpr std::string_view key = "MemTotal:";
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        std::string_view line = text.substr(at, nl == std::string_view::npos ? text.npos : nl - at);
        at = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.substr(0, key.size()) != key) continue;
        line.remove_prefix(key.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        std::uint64_t kib = 0;
        auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), kib);
        if (ec != std::errc{} || end == line.data()) return std::nullopt;
        return saturating_mul(kib, 1024);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> LinuxSystemInfo::total_memory_bytes() {
    struct sysinfo si {};
    if (::sysinfo(&si) == 0 && si.totalram > 0) {
        return saturating_mul(si.totalram, si.mem_unit ? si.mem_unit : 1);
    }
    if (auto text = read_file("/proc/meminfo")) return parse_meminfo_total(*text);
    return std::nullopt;
}

std::vector<VolumeSpace> LinuxSystemInfo::volumes() {
    auto table = read_file("/proc/self/mountinfo");
    if (!table) return {};
    return qualifying_volumes(*table, statvfs_size);
}

OsVersionFacts LinuxSystemInfo::os_version() {
    OsVersionFacts facts;
    facts.family = OsFamily::Linux;
    facts.os_release = read_file("/etc/os-release");
    if (!facts.os_release) facts.os_release = read_file("/usr/lib/os-release");
    struct utsname u {};
    if (::uname(&u) == 0) facts.kernel_release = std::string(u.release);
    return facts;
}

}  // namespace pv::platform::linux_impl
