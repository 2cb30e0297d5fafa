#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "ai/listen_thread.hpp"

namespace pv::test {
namespace {

using namespace std::chrono_literals;

// The stop comes while the listening thread has not reached the loop yet, as happens when a
// test that makes no request ends before that thread was scheduled.
TEST(ListenThread, StopBeforeTheLoopRunsStillEndsIt) {
    httplib::Server server;
    std::promise<void> go;
    auto gate = go.get_future().share();
    ListenThread listener(server, [gate] { gate.wait(); });
    ASSERT_GT(listener.port(), 0);

    auto stopped = std::async(std::launch::async, [&] { listener.stop(); });
    // A head start for the stop; the test passes whatever the order, and fails on a lost stop
    // only when the stop came first.
    EXPECT_EQ(stopped.wait_for(50ms), std::future_status::timeout);
    go.set_value();
    const bool ended = stopped.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the stop was lost and the loop still runs";
    if (!ended) server.stop();  // the loop runs now: end it so the failure does not hang
}

TEST(ListenThread, ServesUntilStopped) {
    httplib::Server server;
    server.Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("y", "text/plain"); });
    ListenThread listener(server);
    ASSERT_TRUE(listener.wait_until_running());
    httplib::Client client("127.0.0.1", listener.port());
    auto res = client.Get("/x");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "y");
    listener.stop();
    EXPECT_FALSE(client.Get("/x"));
}

}  // namespace
}  // namespace pv::test
