#pragma once
// What the machine is: its memory, the free space of its local volumes and the facts the
// operating-system text is made of. Implementations only read; the logic that turns these
// figures into replies lives with the commands.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pv::platform {

enum class OsFamily { Windows, Linux };

// A mounted local disk volume whose size could be queried.
struct VolumeSpace {
    std::string mount_path;
    std::uint64_t total_bytes = 0;
    // All free bytes of the volume, not only the part left to an unprivileged user.
    std::uint64_t free_bytes = 0;
};

// The raw facts of the operating system's version, each none when it cannot be read.
struct OsVersionFacts {
    OsFamily family = OsFamily::Linux;
    // Windows: the version key's "CurrentBuildNumber" string, as stored (trailing NULs kept).
    std::optional<std::string> build_number;
    // Windows: the version key's "CurrentMajorVersionNumber".
    std::optional<std::uint32_t> major_version;
    // Linux: the text of /etc/os-release.
    std::optional<std::string> os_release;
    // Linux: the kernel release of uname.
    std::optional<std::string> kernel_release;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual OsFamily family() = 0;
    // Total physical memory in bytes as the operating system counts it.
    virtual std::optional<std::uint64_t> total_memory_bytes() = 0;
    // Every qualifying volume once: a local disk filesystem (no network, optical, RAM or
    // pseudo filesystem) with a mount path whose size query succeeded.
    virtual std::vector<VolumeSpace> volumes() = 0;
    virtual OsVersionFacts os_version() = 0;
};

// The stand-in for a desktop that has none: it knows nothing (no memory figure, no volumes, no
// version facts).
std::shared_ptr<SystemInfo> no_system_info();

}  // namespace pv::platform
