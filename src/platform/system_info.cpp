#include "platform/system_info.hpp"

#include <memory>


namespace pv::platform {

namespace {

class UnknownSystemInfo final : public SystemInfo {
public:
    OsFamily family() override {
#ifdef _WIN32
        return OsFamily::Windows;
#else
        return OsFamily::Linux;
#endif
    }
    std::optional<std::uint64_t> total_memory_bytes() override { return std::nullopt; }
    std::vector<VolumeSpace> volumes() override { return {}; }
    OsVersionFacts os_version() override { return OsVersionFacts{family(), {}, {}, {}, {}}; }
};

}  // namespace

std::shared_ptr<SystemInfo> no_system_info() { return std::make_shared<UnknownSystemInfo>(); }



}  // namespace pv::platform
