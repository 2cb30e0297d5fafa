#pragma once
// Room left on the volume of a folder, so writers that can wait (click crops) leave it to those
// that cannot (the events log).
#include <cstdint>
#include <filesystem>
#include <optional>

namespace pv::platform {

class FreeSpace {
public:
    virtual ~FreeSpace() = default;
    // Bytes this process may still write on the volume that holds `dir`; none when unknown.
    virtual std::optional<std::uint64_t> free_bytes(const std::filesystem::path& dir) = 0;
};

}  // namespace pv::platform
