// A model server answering a model listing with 8 MB of nesting, through the headless driver:
// the reply is refused like any reply that is no listing, and the driver's peak memory stays
// near that of a flat reply of the same size (unbounded, every level would cost a value of the
// tree: about half a gigabyte here).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/http_client.hpp"
#include "common/json.hpp"
#include "ai/model_server_stand_in.hpp"

namespace pv::test {
namespace {

using ai::kMaxReplyBytes;

namespace fs = std::filesystem;

struct DriverRun {
    std::string output;
    long peak_kb = 0;  // the driver's high-water mark of resident memory
    bool exited = false;
};

// Runs the driver over the requests on its standard input, with a bound, and takes its peak
// resident size from the kernel when it has ended.
DriverRun run_driver(const std::string& requests, const std::vector<std::string>& env) {
    DriverRun run;
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return run;
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(PV_INVOKE), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        close(to_child[1]);
        close(from_child[0]);
        execve(PV_INVOKE, argv, envp.data());
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    if (pid < 0) return run;
    signal(SIGPIPE, SIG_IGN);
    (void)!write(to_child[1], requests.data(), requests.size());
    close(to_child[1]);  // the driver ends at the end of its input
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{from_child[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        ssize_t n = read(from_child[0], buf, sizeof buf);
        if (n <= 0) break;
        run.output.append(buf, static_cast<std::size_t>(n));
    }
    close(from_child[0]);
    int status = 0;
    rusage usage{};
    while (std::chrono::steady_clock::now() < deadline) {
        pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            run.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            run.peak_kb = usage.ru_maxrss;
            return run;
        }
        if (done < 0) return run;
        poll(nullptr, 0, 20);
    }
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    return run;
}

class NestedReply : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pv-nested-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    DriverRun list_models(const std::string& tags_body) {
        server_.set_tags({200, tags_body});
        return run_driver("{\"cmd\":\"check_ollama\"}\n",
                          {"HOME=" + home_.string(), "XDG_CONFIG_HOME=" + (home_ / ".config").string(),
                           "XDG_DATA_HOME=" + (home_ / "share").string(), "PV_MODEL_SERVER=" + server_.base(),
                           "PATH=/usr/bin:/bin"});
    }
    fs::path home_;
    StandInModelServer server_;
};

// A listing of one model whose entry carries `extra` beside its name, the whole body just
// under the client's bound.
std::string tags_with(const std::string& open, const std::string& close, char fill) {
    const std::string head = "{\"models\":[{\"name\":\"deep:1b\",\"x\":", tail = "}]}";
    std::size_t room = kMaxReplyBytes - head.size() - tail.size() - open.size() - close.size() - 16;
    std::string body = head + open;
    if (fill == '[') {
        body.append(room / 2, '[');
        body.append(room / 2, ']');
    } else {
        body.append(room, fill);
    }
    return body + close + tail;
}

TEST_F(NestedReply, IsRefusedAtTheBoundAndCostsNoMoreThanAFlatReplyOfItsSize) {
    // Within the bound the entry is read; the server itself is what answers.
    std::string shallow = "{\"models\":[{\"name\":\"deep:1b\",\"x\":" + std::string(json::kMaxNesting - 3, '[') +
                          std::string(json::kMaxNesting - 3, ']') + "}]}";
    ASSERT_TRUE(json::parse(shallow).ok());
    DriverRun within = list_models(shallow);
    ASSERT_TRUE(within.exited) << within.output;
    EXPECT_EQ(within.output, "{\"ok\":{\"models\":[\"deep:1b\"],\"running\":true}}\n");

    DriverRun flat = list_models(tags_with("\"", "\"", 'a'));
    ASSERT_TRUE(flat.exited) << flat.output;
    EXPECT_EQ(flat.output, "{\"ok\":{\"models\":[\"deep:1b\"],\"running\":true}}\n");

    const std::string nested_body = tags_with("", "", '[');
    ASSERT_GT(nested_body.size(), kMaxReplyBytes - 64);
    DriverRun nested = list_models(nested_body);
    ASSERT_TRUE(nested.exited) << nested.output;
    // No listing: the same answer as for a body that is not JSON.
    server_.set_tags({200, "not json"});
    DriverRun garbage = list_models("not json");
    ASSERT_TRUE(garbage.exited);
    EXPECT_EQ(nested.output, garbage.output);
    EXPECT_EQ(nested.output.find("deep:1b"), std::string::npos);

    RecordProperty("flat_peak_kb", static_cast<int>(flat.peak_kb));
    RecordProperty("nested_peak_kb", static_cast<int>(nested.peak_kb));
    EXPECT_LT(nested.peak_kb, flat.peak_kb + 16 * 1024)
        << "nested " << nested.peak_kb << " kB against flat " << flat.peak_kb << " kB";
}

}  // namespace
}  // namespace pv::test
