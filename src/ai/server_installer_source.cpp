#include <mutex>
#include <utility>

#include "ai/model_setup.hpp"

// Set by the build (PV_OLLAMA_ARCHIVE_URL, PV_OLLAMA_ARCHIVE_SHA256); both empty by default,
// and then the program is never downloaded.
#ifndef PV_OLLAMA_ARCHIVE_URL
#define PV_OLLAMA_ARCHIVE_URL ""
#endif
#ifndef PV_OLLAMA_ARCHIVE_SHA256
#define PV_OLLAMA_ARCHIVE_SHA256 ""
#endif

namespace pv::ai {

namespace {
std::mutex g_mutex;
std::optional<InstallerSource> g_override;
}  // namespace

InstallerSource installer_source() {
    std::lock_guard<std::mutex> g(g_mutex);
    if (g_override) return *g_override;
    return {PV_OLLAMA_ARCHIVE_URL, PV_OLLAMA_ARCHIVE_SHA256};
}

InstallerSource built_in_installer_source() { return {PV_OLLAMA_ARCHIVE_URL, PV_OLLAMA_ARCHIVE_SHA256}; }

void set_installer_source_for_tests(std::optional<InstallerSource> source) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_override = std::move(source);
}

}  // namespace pv::ai
