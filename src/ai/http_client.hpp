#pragma once
// The HTTP requests of the AI side, over libcurl: one new handle per request, a time-out for
// the whole exchange, no retries. Loopback requests never go through a proxy.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace pv::ai {

// The most a gathered reply body may hold: the largest real answer (a screen description, a
// model listing) is a few kilobytes. A larger body fails the request; nothing past it is kept.
inline constexpr std::size_t kMaxReplyBytes = 8u << 20;

struct HttpReply {
    long status = 0;
    std::string body;
};

// An error means that no whole HTTP answer came: a failed connection, a time-out, a cut body,
// a body larger than kMaxReplyBytes. A failure after the answer's headers arrived reads
// "error decoding response body: …".
Result<HttpReply> http_get(const std::string& url, std::chrono::milliseconds timeout);
// POSTs a JSON body (Content-Type application/json); redirects are not followed.
Result<HttpReply> http_post_json(const std::string& url, std::string_view body, std::chrono::milliseconds timeout);

// Streams the body of a GET into the sink (false from the sink stops the transfer with an
// error). Redirects are followed to https addresses only; plain http is taken for a loopback
// address alone. Answers the final status.
using ChunkSink = std::function<bool(std::string_view chunk)>;
Result<long> http_download(const std::string& url, std::chrono::milliseconds timeout, const ChunkSink& sink);

}  // namespace pv::ai
