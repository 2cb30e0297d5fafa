#pragma once
// Binds a server to a free loopback port, runs its loop on a thread of its own and ends it.
// The library's stop() does nothing unless the loop already runs, so a stop that comes first is
// lost and the join waits for ever: a short test under load can end before the thread has run.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

namespace pv::test {

class ListenThread {
public:
    // Register the handlers first. `before_loop` runs on the new thread before the loop starts
    // (tests of this class hold it there).
    explicit ListenThread(httplib::Server& server, std::function<void()> before_loop = {})
        : server_(server), port_(server.bind_to_any_port("127.0.0.1")),
          thread_([this, before_loop = std::move(before_loop)] {
              if (before_loop) before_loop();
              server_.listen_after_bind();
              ended_ = true;
          }) {}
    ~ListenThread() { stop(); }
    ListenThread(const ListenThread&) = delete;
    ListenThread& operator=(const ListenThread&) = delete;

    int port() const { return port_; }

    // Requests with short time-outs want the loop running, not only the socket listening.
    bool wait_until_running(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!loop_started() && std::chrono::steady_clock::now() < deadline) pause();
        return server_.is_running();
    }

    void stop() {
        if (!thread_.joinable()) return;
        // The loop runs sooner or later: wait for it, however long that takes, so the stop lands.
        while (!loop_started()) pause();
        server_.stop();
        thread_.join();
    }

private:
    // A loop that ended by itself counts as started: nothing is left to stop.
    bool loop_started() const { return server_.is_running() || ended_; }
    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

    httplib::Server& server_;
    int port_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace pv::test
