/*
 * Each request gets a fresh curl handle from open, which sets the address, the allowed schemes, no
 * redirects, one time-out for the whole exchange and an error buffer. The public calls add their
 * own options to that handle and then hand it to perform, or to perform_gathered when the body is
 * to be kept in memory. perform turns curl's outcome into a status or an error text, and
 * perform_gathered adds the size cap on the body. The handle and its header list belong to Handle,
 * so both are freed when a call returns, on every path.
 */
#include "ai/http_client.hpp"

#include <curl/curl.h>

#include <memory>

#include "common/text.hpp"

namespace pv::ai {

namespace {

struct Handle {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl{nullptr, curl_easy_cleanup};
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers{nullptr, curl_slist_free_all};
    // curl writes its message into this buffer during the transfer (CURLOPT_ERRORBUFFER), so it
    // lives in Handle and lasts as long as the handle itself.
    char error[CURL_ERROR_SIZE] = {};
    CURLcode error_code = CURLE_OK;
};

struct StringSink {
    std::string body;
    bool too_large = false;
};

std::size_t to_string_sink(char* data, std::size_t size, std::size_t n, void* user) {
    auto& sink = *static_cast<StringSink*>(user);
    // Subtracting instead of adding cannot overflow, because body never grows past kMaxReplyBytes.
    // For example, with 10 bytes of room left, a 16-byte chunk sets too_large.
    if (size * n > kMaxReplyBytes - sink.body.size()) {
        sink.too_large = true;
        return 0;  // ends the transfer
    }
    sink.body.append(data, size * n);
    return size * n;
}

std::size_t to_chunk_sink(char* data, std::size_t size, std::size_t n, void* user) {
    const ChunkSink& sink = *static_cast<const ChunkSink*>(user);
    // Returning fewer bytes than were handed over makes curl abort the transfer with a write
    // error.
    return sink(std::string_view(data, size * n)) ? size * n : 0;
}

Result<std::unique_ptr<Handle>> open(const std::string& url, std::chrono::milliseconds timeout) {
    auto h = std::make_unique<Handle>();
    h->curl.reset(curl_easy_init());
    if (!h->curl) return Error{"the HTTP client could not start"};
    CURL* c = h->curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Keeps curl from using signals for its time-outs, which matters when requests run on worker
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, h->error);
    // Frames of the user's screen go to the loopback server; a proxy variable must not divert them.
    if (is_loopback_http(url)) curl_easy_setopt(c, CURLOPT_PROXY, "");
    return h;
}

Result<long> perform(Handle& h) {
    CURL* c = h.curl.get();
    CURLcode rc = curl_easy_perform(c);
    h.error_code = rc;
    long status = 0;
    // The status stays 0 when no answer's headers arrived, which is how the code below tells a
    // failed connection from a cut body.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (rc == CURLE_OK) return status;
    std::string text = h.error[0] ? std::string(h.error) : std::string(curl_easy_strerror(rc));
    // The answer had begun: the body was cut or could not be taken in.
    if (status != 0 || rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR)
        return Error{"error decoding response body: " + text};
    return Error{text};
}

// Gathers the body within kMaxReplyBytes; a longer one, announced or not, is a failure.
Result<HttpReply> perform_gathered(Handle& h) {
    CURL* c = h.curl.get();
    StringSink sink;
    // This rejects a body whose announced length is too large before any of it arrives;
    // to_string_sink catches a body whose length was not announced.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, to_string_sink);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    auto status = perform(h);
    std::string too_large = "error decoding response body: the reply is larger than " +
                            std::to_string(kMaxReplyBytes >> 20) + " MiB";
    // This is checked first, because the sink's abort reaches here as a plain write error whose
    // own text would hide the reason.
    if (sink.too_large) return Error{too_large};
    if (!status) {
        if (h.error_code == CURLE_FILESIZE_EXCEEDED) return Error{too_large};
        return Error{status.error()};
    }
    return HttpReply{*status, std::move(sink.body)};
}

}  // namespace

Result<HttpReply> http_get(const std::string& url, std::chrono::milliseconds timeout) {
    auto h = open(url, timeout);
    if (!h) return Error{h.error()};
    return perform_gathered(**h);
}

Result<HttpReply> http_post_json(const std::string& url, std::string_view body, std::chrono::milliseconds timeout) {
    auto h = open(url, timeout);
    if (!h) return Error{h.error()};
    CURL* c = (*h)->curl.get();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    // A large body (a screen frame) would otherwise wait for "100 Continue" first.
    headers = curl_slist_append(headers, "Expect:");
    (*h)->headers.reset(headers);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    // curl does not copy this body, so the view must stay valid until perform_gathered returns,
    // which it does within this call.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    return perform_gathered(**h);
}

Result<long> http_download(const std::string& url, std::chrono::milliseconds timeout, const ChunkSink& sink) {
    // A prefix test: rfind starting at position 0 matches only at the start of the string.
    if (url.rfind("https://", 0) != 0 && !is_loopback_http(url)) return Error{"the download address is not https"};
    auto h = open(url, timeout);
    if (!h) return Error{h.error()};
    CURL* c = (*h)->curl.get();
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, to_chunk_sink);
    // WRITEDATA takes a non-const pointer; to_chunk_sink only reads the sink through a const
    // reference.
    curl_easy_setopt(c, CURLOPT_WRITEDATA, const_cast<ChunkSink*>(&sink));
    return perform(**h);
}

}  // namespace pv::ai
