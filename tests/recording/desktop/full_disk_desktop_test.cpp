// A recording whose disk fills up: HOME on a small tmpfs of its own, filled while keys are
// typed. The events log must hold only whole lines, no crop may take the last space, the stop
// must answer and the stores must still read.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "common/files.hpp"
#include "common/json.hpp"
#include "desktop/processes.hpp"
#include "desktop_rig.hpp"
#include "recording/temp_dir.hpp"

namespace pv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FullDiskDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<PrivateXServer>(1920, 1080);
        PV_REQUIRE_RIG(!server_->display().empty(), "Xvfb");
        home_ = rig_.path() / "home";
        fs::create_directories(home_);
        mounted_ = run_tool({"mount", "-t", "tmpfs", "-o", "size=4m,mode=0700", "tmpfs", home_.string()}, {}) == 0;
        PV_REQUIRE_RIG(mounted_, "a 4 MB tmpfs for HOME (mounting needs root)");
        env_ = {{"HOME", home_.string()}, {"DISPLAY", server_->display()}};
    }
    void TearDown() override {
        driver_.reset();
        if (mounted_) run_tool({"umount", "-l", home_.string()}, {});
        server_.reset();
    }

    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xdotool");
        ASSERT_EQ(run_tool(args, {{"DISPLAY", server_->display()}}, 60s), 0) << args[1];
    }
    fs::path session_dir() const {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(home_ / "Parvolin" / "sessions", ec)) return e.path();
        return {};
    }
    std::string log() const { return read_file(session_dir() / "events.jsonl").value_or(""); }
    std::size_t count(const std::string& needle) const {
        std::istringstream in(log());
        std::size_t n = 0;
        for (std::string l; std::getline(in, l);) n += l.find(needle) != std::string::npos;
        return n;
    }
    // Waits until the log stops growing for half a second (bounded).
    void settle() {
        std::size_t last = log().size();
        auto still_since = std::chrono::steady_clock::now();
        wait_until(
            [&] {
                std::size_t now = log().size();
                if (now != last) {
                    last = now;
                    still_since = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - still_since > 500ms;
            },
            15s);
    }
    // Writes a file until the volume has no room left; answers its size.
    std::size_t fill_volume() {
        int fd = ::open((home_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return 0;
        std::string chunk(64 * 1024, 'x');
        std::size_t total = 0;
        for (std::size_t size = chunk.size(); size > 0; size /= 2)
            for (ssize_t n; (n = ::write(fd, chunk.data(), size)) > 0;) total += static_cast<std::size_t>(n);
        ::close(fd);
        return total;
    }

    TempDir rig_;
    fs::path home_;
    bool mounted_ = false;
    std::unique_ptr<PrivateXServer> server_;
    std::map<std::string, std::string> env_;
    std::unique_ptr<LineChild> driver_;
};

TEST_F(FullDiskDesktop, TheLogKeepsWholeLinesAndTheStopAnswers) {
    driver_ = std::make_unique<LineChild>(std::vector<std::string>{PV_INVOKE}, env_);
    ASSERT_EQ(driver_->ask(R"({"cmd":"start_session"})"), std::string(R"({"ok":null})"));
    ASSERT_TRUE(wait_until(
        [&] {
            xdo({"key", "Escape"});
            return count("\"Escape\"") > 0;
        },
        15s))
        << "the input listener never reported a key";
    xdo({"key", "--delay", "5", "b", "b", "b"});
    ASSERT_TRUE(wait_until([&] { return count("\"key\":\"b\"") == 3; }, 10s)) << log();

    ASSERT_GT(fill_volume(), 0u);
    // Far more lines than the room left in the log's last page: one of them is cut short.
    std::vector<std::string> keys{"key", "--delay", "2"};
    for (int i = 0; i < 300; ++i) keys.push_back("a");
    xdo(keys);
    xdo({"mousemove", "600", "400", "click", "1"});
    settle();

    const std::string text = log();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the log ends inside a line";
    std::istringstream in(text);
    std::size_t a_lines = 0;
    for (std::string l; std::getline(in, l);) {
        auto v = json::parse(l);
        EXPECT_TRUE(v && v->is_object() && v->find("type")) << "not a whole line: " << l;
        a_lines += l.find("\"key\":\"a\"") != std::string::npos;
    }
    EXPECT_LT(a_lines, 300u) << "the volume never filled";
    EXPECT_EQ(count("\"key\":\"b\""), 3u) << "what was logged before the disk filled is kept";
    // No crop below the reserve: the volume is far smaller than it.
    for (const auto& e : fs::directory_iterator(session_dir()))
        EXPECT_NE(e.path().filename().string().rfind("click_", 0), 0u) << e.path();

    // The stop answers on the full disk: with its crell, or with why the recording could not be
    // saved; and the stores read.
    auto stopped = driver_->ask(R"({"cmd":"stop_session"})", 30s);
    ASSERT_TRUE(stopped) << "(no reply)";
    EXPECT_TRUE(stopped->rfind("{\"ok\":{\"id\":", 0) == 0 ||
                stopped->rfind("{\"err\":\"The recording could not be saved: ", 0) == 0)
        << *stopped;
    auto crells = driver_->ask(R"({"cmd":"load_crells"})");
    EXPECT_TRUE(crells && crells->rfind("{\"ok\":[", 0) == 0) << crells.value_or("(no reply)");
    auto patterns = driver_->ask(R"({"cmd":"get_patterns"})");
    EXPECT_TRUE(patterns && patterns->rfind("{\"ok\":[", 0) == 0) << patterns.value_or("(no reply)");
}

}  // namespace
}  // namespace pv::test
