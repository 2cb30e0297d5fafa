#pragma once
// A model server of our own on loopback: /api/tags and /api/generate answer as set, every
// request is recorded, and /download/<name> serves files (optionally cut short). Also the two
// ways a server can be absent: a closed port and a socket that listens but never answers.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/listen_thread.hpp"
#include "common/json.hpp"

namespace pv::test {

struct SeenRequest {
    std::string method;
    std::string path;
    std::string content_type;
    std::string body;
};

struct CannedReply {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
    bool endless = false;  // a body without end, sent until the client goes away
};

class StandInModelServer {
public:
    StandInModelServer() {
        server_.Get("/api/tags", [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, res, tags_);
        });
        server_.Post("/api/generate", [this](const httplib::Request& req, httplib::Response& res) {
            // Without "stream":false the real protocol answers one JSON object per line, which
            // is not one JSON value: a client that forgets it gets nothing usable.
            auto parsed = json::parse(req.body);
            const json::Value* stream = parsed && parsed->is_object() ? parsed->find("stream") : nullptr;
            if (!stream || stream->kind != json::Kind::Bool || stream->boolean) {
                record(req);
                res.set_content("{\"response\":\"a\"}\n{\"response\":\"b\"}\n", "application/x-ndjson");
                return;
            }
            answer(req, res, generate_);
        });
        server_.Get(R"(/download/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::string name = req.matches[1];
            std::lock_guard<std::mutex> g(mutex_);
            auto it = files_.find(name);
            if (it == files_.end()) {
                res.status = 404;
                res.set_content("<html>not here</html>", "text/html");
                return;
            }
            std::string content = it->second;
            if (!cut_download_) {
                res.set_content(content, "application/octet-stream");
                return;
            }
            // Announces the whole length, sends half, then drops the connection.
            res.set_content_provider(content.size(), "application/octet-stream",
                                     [content](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset >= content.size() / 2) return false;
                                         sink.write(content.data(), content.size() / 2);
                                         return true;
                                     });
        });
        listener_.emplace(server_);
        listener_->wait_until_running();
    }
    ~StandInModelServer() {
        {
            std::lock_guard<std::mutex> g(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        listener_->stop();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(listener_->port()); }
    void set_tags(CannedReply r) {
        std::lock_guard<std::mutex> g(mutex_);
        tags_ = std::move(r);
    }
    void set_generate(CannedReply r) {
        std::lock_guard<std::mutex> g(mutex_);
        generate_ = std::move(r);
    }
    void serve_file(const std::string& name, std::string content, bool cut_short = false) {
        std::lock_guard<std::mutex> g(mutex_);
        files_[name] = std::move(content);
        cut_download_ = cut_short;
    }
    std::vector<SeenRequest> seen() {
        std::lock_guard<std::mutex> g(mutex_);
        return seen_;
    }
    // Bytes of endless bodies the clients took.
    std::size_t streamed() const { return streamed_; }
    std::size_t count(const std::string& path) {
        std::lock_guard<std::mutex> g(mutex_);
        std::size_t n = 0;
        for (const auto& s : seen_) n += s.path == path;
        return n;
    }

private:
    void record(const httplib::Request& req) {
        std::lock_guard<std::mutex> g(mutex_);
        seen_.push_back({req.method, req.path, req.get_header_value("Content-Type"), req.body});
    }
    void answer(const httplib::Request& req, httplib::Response& res, const CannedReply& which) {
        record(req);
        CannedReply r;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            r = which;
            // A slow server; ends early when the test is over.
            if (r.delay.count() > 0) cv_.wait_for(lock, r.delay, [this] { return stopping_; });
        }
        res.status = r.status;
        if (!r.endless) {
            res.set_content(r.body, "application/json");
            return;
        }
        res.set_chunked_content_provider("application/json", [this](std::size_t, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, ' ');
            {
                std::lock_guard<std::mutex> g(mutex_);
                if (stopping_) return false;
            }
            if (!sink.write(chunk.data(), chunk.size())) return false;
            streamed_ += chunk.size();
            return true;
        });
    }

    httplib::Server server_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::atomic<std::size_t> streamed_{0};
    CannedReply tags_{200, R"({"models":[]})"};
    CannedReply generate_{200, R"({"response":"ok"})"};
    std::map<std::string, std::string> files_;
    bool cut_download_ = false;
    std::vector<SeenRequest> seen_;
    std::optional<ListenThread> listener_;  // last: its loop uses all of the above
};

// A loopback port nobody listens on: connections are refused at once.
inline std::string closed_port_base() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

// A socket that listens but never accepts: the connection is made and no answer ever comes.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace pv::test
