#include "ai/launch_ping.hpp"

// Set by the build (PV_ANALYTICS_ENDPOINT); empty unless a release build names one.
#ifndef PV_ANALYTICS_ENDPOINT
#define PV_ANALYTICS_ENDPOINT ""
#endif

namespace pv::ai {

std::string built_in_analytics_endpoint() { return PV_ANALYTICS_ENDPOINT; }

}  // namespace pv::ai
