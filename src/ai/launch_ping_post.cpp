#include "ai/http_client.hpp"
#include "ai/launch_ping.hpp"

namespace pv::ai {

void post_launch_ping(const std::string& base, const std::string& body, std::chrono::milliseconds timeout) {
    if (base.empty()) return;
    std::string url = base;
    if (url.back() == '/') url.pop_back();
    // The answer is not looked at; a failure is ignored.
    (void)http_post_json(url + "/ping", body, timeout);
}

}  // namespace pv::ai
