#include "platform/linux/free_space_statvfs.hpp"

#include <sys/statvfs.h>

namespace pv::platform::linux_impl {

std::optional<std::uint64_t> StatvfsFreeSpace::free_bytes(const std::filesystem::path& dir) {
    struct statvfs st{};
    if (::statvfs(dir.c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

}  // namespace pv::platform::linux_impl
