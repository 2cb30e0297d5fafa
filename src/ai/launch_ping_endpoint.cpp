#include <mutex>
#include <utility>

#include "ai/launch_ping.hpp"

// Set by the build (PV_ANALYTICS_ENDPOINT); empty unless a release build names one.
#ifndef PV_ANALYTICS_ENDPOINT
#define PV_ANALYTICS_ENDPOINT ""
#endif

namespace pv::ai {

namespace {
std::mutex g_mutex;
std::optional<std::string> g_override;
}  // namespace

std::string analytics_endpoint() {
    std::lock_guard<std::mutex> g(g_mutex);
    return g_override ? *g_override : std::string(PV_ANALYTICS_ENDPOINT);
}

std::string built_in_analytics_endpoint() { return PV_ANALYTICS_ENDPOINT; }

void set_analytics_endpoint_for_tests(std::optional<std::string> base) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_override = std::move(base);
}

}  // namespace pv::ai
