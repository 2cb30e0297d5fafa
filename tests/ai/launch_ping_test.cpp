#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_call.hpp"
#include "commands/dispatch.hpp"
#include "ai/fake_system_info.hpp"
#include "ai/launch_ping.hpp"
#include "ai/listen_thread.hpp"
#include "common/files.hpp"
#include "common/time_format.hpp"
#include "core/command.hpp"
#include "core/config_store.hpp"
#include "core/data_dir.hpp"
#include "platform/secret_protector.hpp"

namespace pv::test {
namespace {

using ai::LaunchPing;
using ai::make_install_id;
using ai::post_launch_ping;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
// Bounds each command call and each wait for requests, so a hang fails the test instead of
// blocking it.
constexpr auto kBound = 5s;

// The identifier is "pv-" followed by lowercase hex without padding: 255 gives "ff" and 0 gives
// "0".
TEST(InstallId, LowercaseHexOfTheMilliseconds) {
    EXPECT_EQ(make_install_id(1'700'000'000'000), "pv-18bcfe56800");
    EXPECT_EQ(make_install_id(0), "pv-0");
    EXPECT_EQ(make_install_id(255), "pv-ff");
    // The largest value gives sixteen hex digits, so no overflow or sign shows up.
    EXPECT_EQ(make_install_id(UINT64_MAX), "pv-ffffffffffffffff");
}

TEST(LaunchPingBody, CompactWithKeysInAlphabeticalOrder) {
    LaunchPing p;
    p.install_id = "pv-18bcfe56800";
    p.os = "Windows 11 (22631)";
    p.ram_gb = 15;
    EXPECT_EQ(launch_ping_body(p),
              "{\"event\":\"launch\",\"install_id\":\"pv-18bcfe56800\",\"os\":\"Windows 11 "
              "(22631)\",\"ram_gb\":15,\"version\":\"0.1.1\"}");
    // Quotes and backslashes in the OS name have to come out JSON-escaped in the body.
    p.os = "Linux \"x\" (a\\b)";
    EXPECT_NE(launch_ping_body(p).find("\"os\":\"Linux \\\"x\\\" (a\\\\b)\""), std::string::npos);
}

// Secrets in config.json are marked but readable: the tests look at the file.
class MarkingProtector final : public platform::SecretProtector {
public:
    // Adds a visible "P:" prefix instead of encrypting; unprotect rejects any value that lacks the
    // prefix.
    Result<std::string> protect(std::string_view plain) override { return "P:" + std::string(plain); }
    Result<std::string> unprotect(std::string_view b) override {
        if (b.substr(0, 2) != "P:") return Error{"not protected here"};
        return std::string(b.substr(2));
    }
};

struct SeenRequest {
    std::string method;
    std::string path;
    std::string content_type;
    std::string body;
    // Holds what config.json contained at the moment the request arrived, before it was answered.
    // It stays empty if no reader is set.
    std::optional<std::string> stored_id_on_arrival;
};

// The analytics endpoint on loopback. It records each request and can hold its answer.
class StandInEndpoint {
public:
    StandInEndpoint() {
        // The reader is copied under the lock and called outside it, because it reads a file and
        // the same mutex also guards the hold wait and the request list.
        server_.Post("/ping", [this](const httplib::Request& req, httplib::Response& res) {
            SeenRequest seen{req.method, req.path, req.get_header_value("Content-Type"), req.body,
                             std::nullopt};
            std::function<std::optional<std::string>()> read_stored_id;
            {
                std::lock_guard<std::mutex> g(mutex_);
                read_stored_id = read_stored_id_;
            }
            if (read_stored_id) seen.stored_id_on_arrival = read_stored_id();
            std::unique_lock<std::mutex> lock(mutex_);
            seen_.push_back(std::move(seen));
            // Wakes wait_for_requests before the handler may block on hold_.
            cv_.notify_all();
            // wait_for drops the mutex while it waits, so release() can clear hold_. After 10 s
            // the handler answers anyway.
            cv_.wait_for(lock, 10s, [this] { return !hold_; });
            res.set_content("{}", "application/json");
        });
        // The route is registered before the listener starts, so no request can arrive at a server
        // without it.
        listener_.emplace(server_);
        listener_->wait_until_running();
    }
    ~StandInEndpoint() {
        // Releases any held handler before the listener is stopped.
        release();
        listener_->stop();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(listener_->port()); }
    // How a request's arrival reads the stored identifier (the test's own config.json).
    void read_stored_id_with(std::function<std::optional<std::string>()> read) {
        std::lock_guard<std::mutex> g(mutex_);
        read_stored_id_ = std::move(read);
    }
    void hold() {
        std::lock_guard<std::mutex> g(mutex_);
        hold_ = true;
    }
    void release() {
        std::lock_guard<std::mutex> g(mutex_);
        hold_ = false;
        cv_.notify_all();
    }
    bool wait_for_requests(std::size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Returns false if fewer than n requests have arrived when kBound runs out.
        return cv_.wait_for(lock, kBound, [&] { return seen_.size() >= n; });
    }
    std::vector<SeenRequest> seen() {
        std::lock_guard<std::mutex> g(mutex_);
        // Returns a copy, so the caller can read it while handlers keep appending.
        return seen_;
    }

private:
    httplib::Server server_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool hold_ = false;
    std::vector<SeenRequest> seen_;
    std::function<std::optional<std::string>()> read_stored_id_;
    std::optional<ListenThread> listener_;  // last: its loop uses all of the above
};

class LaunchPingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id plus a running count keeps homes apart between tests and between
        // concurrent test processes.
        static std::atomic<int> counter{0};
        home_ = fs::temp_directory_path() /
                ("pv-ping-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(home_);
        fs::create_directories(home_);
        desktop_.data = core::DataDir::under(home_);
        desktop_.platform.secrets = std::make_shared<MarkingProtector>();
        // Reads through the fixture's own protector, so a stored identifier is decoded the same
        // way the code under test decodes it.
        endpoint_.read_stored_id_with([this]() -> std::optional<std::string> {
            if (auto c = stored_config()) return c->install_id;
            return std::nullopt;
        });
        info_ = std::make_shared<FakeSystemInfo>();
        // One byte short of 16 GiB, which expected_body reports as ram_gb 15, a rounded-down whole
        // number.
        info_->memory = 16 * GiB - 1;
        info_->facts.family = platform::OsFamily::Linux;
        // Together with the kernel release, this makes the body's os field "Linux 12
        // (6.1.0-18-amd64)".
        info_->facts.os_release = "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n";
        info_->facts.kernel_release = "6.1.0-18-amd64";
        desktop_.platform.system = info_;
        desktop_.analytics_endpoint = endpoint_.base();
    }
    // Releasing first lets a held background ping finish, so wait_idle can return before the home
    // is removed.
    void TearDown() override {
        endpoint_.release();
        runtime_.wait_idle();
        fs::remove_all(home_);
    }

    core::Reply call(const char* name, json::Value args = json::Value::object()) {
        // Dispatches by command name through the command table, with the fixture's state, desktop
        // and runtime, and fails after kBound.
        return call_command({state_, desktop_, runtime_}, name, std::move(args), kBound);
    }

    fs::path config_file() const { return home_ / "Parvolin" / "config.json"; }
    std::optional<core::Config> stored_config() { return core::read_config(desktop_.data, *desktop_.platform.secrets); }
    Status store_config(const core::Config& c) { return core::write_config(desktop_.data, *desktop_.platform.secrets, c); }

    static std::string expected_body(const std::string& id) {
        return "{\"event\":\"launch\",\"install_id\":\"" + id +
               "\",\"os\":\"Linux 12 (6.1.0-18-amd64)\",\"ram_gb\":15,\"version\":\"0.1.1\"}";
    }

    StandInEndpoint endpoint_;
    fs::path home_;
    std::shared_ptr<FakeSystemInfo> info_;
    core::AppState state_;
    core::Desktop desktop_;
    Runtime runtime_;
};

// The survey's row in the command table answers from the Desktop's system information.
TEST_F(LaunchPingTest, SystemSpecsRowAnswersTheSurvey) {
    // The reply's disk_gb of 42 matches the volume's third field.
    info_->volume_list = {{"/", 500 * GiB, 42 * GiB}};
    auto reply = call("get_system_specs");
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(*reply,
              "{\"disk_gb\":42,\"os\":\"linux\",\"ram_gb\":15,\"recommended_model\":\"phi4-mini\","
              "\"recommended_reason\":\"Good for 8GB RAM\",\"vision_model\":\"llava:7b\"}");
}

TEST_F(LaunchPingTest, FirstPingStoresANewIdentifierAndPostsTheExactRequest) {
    // before and after bracket the clock reading the identifier is made from.
    const std::uint64_t before = desktop_.platform.wall_clock->now_ms();
    auto reply = call("send_ping");
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(*reply, "null");
    ASSERT_TRUE(endpoint_.wait_for_requests(1));
    const std::uint64_t after = desktop_.platform.wall_clock->now_ms();

    auto stored = stored_config();
    ASSERT_TRUE(stored && stored->install_id);
    const std::string id = *stored->install_id;
    ASSERT_EQ(id.substr(0, 3), "pv-");
    // Parses the hex after "pv-" back to milliseconds, so the value can be checked against the
    // bracket and the round trip.
    const std::uint64_t ms = std::stoull(id.substr(3), nullptr, 16);
    EXPECT_GE(ms, before);
    EXPECT_LE(ms, after);
    EXPECT_EQ(id, make_install_id(ms));

    auto seen = endpoint_.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/ping");
    EXPECT_EQ(seen[0].content_type, "application/json");
    EXPECT_EQ(seen[0].body, expected_body(id));
    // The identifier was in config.json before the request went out.
    EXPECT_EQ(seen[0].stored_id_on_arrival, id);
}

TEST_F(LaunchPingTest, AnswersBeforeTheEndpointHasAnswered) {
    endpoint_.hold();
    // The reply must arrive while the endpoint holds, so the post has to happen after the command
    // has answered.
    auto reply = call("send_ping");  // bounded: fails unless it answers while the server holds
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(*reply, "null");
    // The request did go out and is still unanswered now.
    ASSERT_TRUE(endpoint_.wait_for_requests(1));
    endpoint_.release();
}

TEST_F(LaunchPingTest, StalledEndpointIsGivenUpAfterTheTimeOut) {
    endpoint_.hold();  // the stand-in would answer only after 10 s
    auto post = std::async(std::launch::async,
                           [&] { post_launch_ping(endpoint_.base(), "{}", 300ms); });
    EXPECT_EQ(post.wait_for(kBound), std::future_status::ready);
    endpoint_.release();
    post.wait();
}

// Analytics set to false: no request is made, and config.json stays byte for byte as written.
TEST_F(LaunchPingTest, AnalyticsSwitchedOffSendsNothingAndLeavesConfigAsItWas) {
    core::Config c;
    c.worker_url = "https://worker.example";
    c.analytics_enabled = false;
    ASSERT_TRUE(store_config(c).ok());
    const auto before = read_file(config_file());
    ASSERT_TRUE(before.has_value());

    auto reply = call("send_ping");
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(*reply, "null");
    runtime_.wait_idle();  // any request would have been made by now

    EXPECT_TRUE(endpoint_.seen().empty());
    EXPECT_EQ(read_file(config_file()), before);
}

TEST_F(LaunchPingTest, AnalyticsOnOrUnsetPingsWithTheSameIdentifierEveryLaunch) {
    // Both true and unset count as on. The file is removed each round so a fresh identifier is
    // made, and already skips the requests recorded by the previous round.
    for (std::optional<bool> enabled : {std::optional<bool>(true), std::optional<bool>()}) {
        SCOPED_TRACE(enabled ? "analytics true" : "analytics null");
        fs::remove(config_file());
        core::Config c;
        c.analytics_enabled = enabled;
        ASSERT_TRUE(store_config(c).ok());
        const std::size_t already = endpoint_.seen().size();

        ASSERT_TRUE(call("send_ping").ok());
        ASSERT_TRUE(endpoint_.wait_for_requests(already + 1));
        ASSERT_TRUE(call("send_ping").ok());
        ASSERT_TRUE(endpoint_.wait_for_requests(already + 2));

        auto seen = endpoint_.seen();
        auto stored = stored_config();
        ASSERT_TRUE(stored && stored->install_id);
        // The analytics setting survives the identifier being written next to it.
        EXPECT_EQ(stored->analytics_enabled, enabled);
        EXPECT_EQ(seen[already].body, expected_body(*stored->install_id));
        // The second launch reuses the stored identifier instead of making a new one.
        EXPECT_EQ(seen[already + 1].body, seen[already].body);
    }
}

TEST_F(LaunchPingTest, StoredIdentifierIsSentAndTheFileLeftAlone) {
    core::Config c;
    c.install_id = "pv-18bcfe56800";
    ASSERT_TRUE(store_config(c).ok());
    const auto before = read_file(config_file());

    ASSERT_TRUE(call("send_ping").ok());
    ASSERT_TRUE(endpoint_.wait_for_requests(1));
    EXPECT_EQ(endpoint_.seen()[0].body, expected_body("pv-18bcfe56800"));
    // A stored identifier means no write, so the file's bytes are unchanged.
    EXPECT_EQ(read_file(config_file()), before);
}

// The missing closing brace makes the file unreadable. It must be moved to exactly one
// "config.json.bad-" file with its content intact, and a new config with an identifier written in
// its place.
TEST_F(LaunchPingTest, UnreadableConfigIsKeptAsideBeforeTheIdentifierIsWritten) {
    create_private_dirs(config_file().parent_path());
    ASSERT_TRUE(write_file_atomic(config_file(), "{\"worker_url\": \"kept\"").ok());

    ASSERT_TRUE(call("send_ping").ok());
    ASSERT_TRUE(endpoint_.wait_for_requests(1));

    auto stored = stored_config();
    ASSERT_TRUE(stored && stored->install_id);
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(config_file().parent_path())) {
        if (e.path().filename().string().rfind("config.json.bad-", 0) == 0) aside.push_back(e.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(aside[0]), "{\"worker_url\": \"kept\"");
}

TEST_F(LaunchPingTest, UnreachableEndpointStillAnswersNull) {
    // A loopback port that was free a moment ago and that nobody listens on.
    int closed_port = 0;
    {
        // Binding to port 0 gets a free loopback port from the kernel, and closing the socket
        // leaves that port with no listener.
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
        closed_port = ntohs(a.sin_port);
        ::close(s);
    }
    desktop_.analytics_endpoint = "http://127.0.0.1:" + std::to_string(closed_port);

    auto reply = call("send_ping");
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(*reply, "null");
    runtime_.wait_idle();
    // A failed post still leaves the identifier stored.
    EXPECT_TRUE(stored_config()->install_id.has_value());
}

TEST_F(LaunchPingTest, WithoutAnEndpointNothingIsSentOrWritten) {
    // An empty endpoint skips the ping entirely, so not even config.json is created.
    desktop_.analytics_endpoint.clear();
    auto reply = call("send_ping");
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(*reply, "null");
    runtime_.wait_idle();
    EXPECT_TRUE(endpoint_.seen().empty());
    EXPECT_FALSE(fs::exists(config_file()));
}

// Races send_ping against save_ai_connections on a fresh config for 20 rounds. If either write
// were based on a stale read, the identifier or the single connection would go missing.
TEST_F(LaunchPingTest, ConcurrentConfigurationWritesKeepBothChanges) {
    auto connections = json::parse(
        "{\"connections\":[{\"id\":\"c1\",\"name\":\"Local\",\"provider\":\"ollama\","
        "\"model\":\"phi4-mini\",\"api_key\":null,\"enabled\":true}]}");
    ASSERT_TRUE(connections.ok());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        fs::remove(config_file());
        auto ping = std::async(std::launch::async, [&] { return call("send_ping"); });
        auto save = std::async(std::launch::async,
                               [&] { return call("save_ai_connections", *connections); });
        ASSERT_TRUE(ping.get().ok());
        ASSERT_TRUE(save.get().ok());
        runtime_.wait_idle();
        auto stored = stored_config();
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(stored->install_id.has_value());
        ASSERT_TRUE(stored->ai_connections.has_value());
        EXPECT_EQ(stored->ai_connections->size(), 1u);
    }
}

}  // namespace
}  // namespace pv::test
