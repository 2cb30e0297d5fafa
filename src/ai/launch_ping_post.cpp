#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "ai/launch_ping.hpp"

namespace pv::ai {

namespace {

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

bool is_loopback_base(std::string_view base) {
    for (std::string_view p : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
        if (base.substr(0, p.size()) == p &&
            (base.size() == p.size() || base[p.size()] == ':' || base[p.size()] == '/')) {
            return true;
        }
    }
    return false;
}

}  // namespace

void post_launch_ping(const std::string& base, const std::string& body,
                      std::chrono::milliseconds timeout) {
    if (base.empty()) return;
    init_curl_once();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return;
    std::string url = base;
    if (!url.empty() && url.back() == '/') url.pop_back();
    url += "/ping";

    struct curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Expect:");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers,
                                                                          curl_slist_free_all);
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // The answer is not read; without a sink libcurl would print it on standard output.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    // A proxy from the environment never sees a loopback request.
    if (is_loopback_base(base)) curl_easy_setopt(h, CURLOPT_PROXY, "");
    (void)curl_easy_perform(h);
}

}  // namespace pv::ai
