#include "platform/system_info.hpp"

#include <mutex>
#include <utility>

namespace pv::platform {

namespace {
std::mutex g_mutex;
std::shared_ptr<SystemInfo> g_info;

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

SystemInfo& system_info() {
    std::lock_guard<std::mutex> g(g_mutex);
    if (!g_info) g_info = std::make_shared<UnknownSystemInfo>();
    return *g_info;
}

void set_system_info(std::shared_ptr<SystemInfo> info) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_info = std::move(info);
}

}  // namespace pv::platform
