#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <optional>
#include <string>

#include "common/text.hpp"

namespace pv {

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// One part as libcurl sees it; none when the URL lacks it.
std::optional<std::string> part_of(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

// libcurl writes every IPv4 form (decimal, octal, hexadecimal, shortened) as a dotted quad.
bool is_loopback_ipv4(std::string_view host) {
    int parts = 0;
    unsigned first = 0;
    while (parts < 4) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(host.data(), host.data() + host.size(), value);
        std::size_t used = static_cast<std::size_t>(end - host.data());
        if (ec != std::errc{} || used == 0 || used > 3 || value > 255) return false;
        if (parts == 0) first = value;
        host.remove_prefix(used);
        ++parts;
        if (parts == 4) break;
        if (host.empty() || host.front() != '.') return false;
        host.remove_prefix(1);
    }
    return host.empty() && first == 127;
}

}  // namespace

bool is_loopback_http(std::string_view url) {
    // The same parser decides as the one that later connects, so no spelling can make the two
    // disagree about the host.
    UrlHandle handle(curl_url(), curl_url_cleanup);
    if (!handle) return false;
    std::string text(url);
    if (text.find('\0') != std::string::npos) return false;
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    if (part_of(handle.get(), CURLUPART_SCHEME) != "http") return false;
    if (part_of(handle.get(), CURLUPART_USER) || part_of(handle.get(), CURLUPART_PASSWORD)) return false;
    auto host = part_of(handle.get(), CURLUPART_HOST);
    if (!host) return false;
    return *host == "localhost" || *host == "[::1]" || is_loopback_ipv4(*host);
}

}  // namespace pv
