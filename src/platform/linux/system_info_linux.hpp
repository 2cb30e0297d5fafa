#pragma once
// System information on Linux: memory from sysinfo (else /proc/meminfo), volumes from the
// mount table and statvfs, version facts from /etc/os-release and uname. The parsing steps
// are pure so that tests can feed them fixtures.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_info.hpp"

namespace pv::platform::linux_impl {

// One line of /proc/self/mountinfo.
struct MountEntry {
    std::string device;      // "major:minor": mounts of one filesystem share it
    std::string mount_path;  // octal escapes undone
    std::string fs_type;
};

// The well-formed lines of a mountinfo text, in table order; other lines are skipped.
std::vector<MountEntry> parse_mountinfo(std::string_view text);

// True for filesystems that live on a local (fixed or removable) disk. Network, optical, RAM
// and pseudo filesystems are false, so they are never queried: a hung network mount would
// block statvfs.
bool is_local_disk_filesystem(std::string_view fs_type);

struct FsSize {
    std::uint64_t total_bytes = 0;
    std::uint64_t free_bytes = 0;
};
using StatFsFn = std::function<std::optional<FsSize>(const std::string& path)>;

// The size of the filesystem at a path (statvfs; free = all free blocks); none on failure.
std::optional<FsSize> statvfs_size(const std::string& path);

// Each local disk filesystem of the table once, at its first mount path, when its size query
// succeeds with a total other than 0.
std::vector<VolumeSpace> qualifying_volumes(std::string_view mountinfo, const StatFsFn& stat_fs);

// MemTotal of a /proc/meminfo text in bytes.
std::optional<std::uint64_t> parse_meminfo_total(std::string_view text);

class LinuxSystemInfo final : public SystemInfo {
public:
    OsFamily family() override { return OsFamily::Linux; }
    std::optional<std::uint64_t> total_memory_bytes() override;
    std::vector<VolumeSpace> volumes() override;
    OsVersionFacts os_version() override;
};

}  // namespace pv::platform::linux_impl
