/*
 * Stands in for the platform's system information with public fields that a test fills in, each
 * returned unchanged by its matching override.
 */
#pragma once
// A machine described by the test.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/system_info.hpp"

namespace pv::test {

class FakeSystemInfo final : public platform::SystemInfo {
public:
    platform::OsFamily os_family = platform::OsFamily::Linux;
    // Left empty, total_memory_bytes reports unknown memory.
    std::optional<std::uint64_t> memory;
    std::vector<platform::VolumeSpace> volume_list;
    platform::OsVersionFacts facts;

    platform::OsFamily family() override { return os_family; }
    std::optional<std::uint64_t> total_memory_bytes() override { return memory; }
    std::vector<platform::VolumeSpace> volumes() override { return volume_list; }
    platform::OsVersionFacts os_version() override { return facts; }
};

}  // namespace pv::test
