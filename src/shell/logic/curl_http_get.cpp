#include <curl/curl.h>


#include "shell/logic/updater.hpp"

namespace pv::shell {

namespace {

struct Sink {
    std::string body;
    std::size_t limit;
    bool too_big = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t n, void* user) {
    auto* sink = static_cast<Sink*>(user);
    std::size_t bytes = size * n;
    if (sink->body.size() + bytes > sink->limit) {
        sink->too_big = true;
        return 0;
    }
    sink->body.append(data, bytes);
    return bytes;
}

}  // namespace

HttpGet curl_http_get() {
    return [](const std::string& url, std::size_t max_bytes) -> Result<std::string> {
        if (!is_allowed_update_url(url)) return Error{"the address is not https"};
        CURL* curl = curl_easy_init();
        if (!curl) return Error{"the HTTP client could not start"};
        Sink sink{{}, max_bytes};
        char err[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
        // Redirects may only go to https; plain http is for loopback tests alone.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Parvolin-updater");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, err);
        CURLcode rc = curl_easy_perform(curl);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        if (sink.too_big) return Error{"the answer is too large"};
        if (rc != CURLE_OK) return Error{err[0] ? std::string(err) : curl_easy_strerror(rc)};
        if (status < 200 || status > 299) return Error{"the server answered " + std::to_string(status)};
        return std::move(sink.body);
    };
}

}  // namespace pv::shell
