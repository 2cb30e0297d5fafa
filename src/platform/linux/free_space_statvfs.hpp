#pragma once
// Free space by statvfs: the blocks left to an unprivileged writer.
#include "platform/free_space.hpp"

namespace pv::platform::linux_impl {

class StatvfsFreeSpace final : public FreeSpace {
public:
    std::optional<std::uint64_t> free_bytes(const std::filesystem::path& dir) override;
};

}  // namespace pv::platform::linux_impl
