#pragma once
// Child processes for the desktop tests: a private X server, the headless driver with pipes,
// and one-shot tools such as xdotool. Every wait has a bound.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pv::test {

// Runs the program with extra environment and waits for it (at most `limit`); its exit code,
// or -1 when it could not run or took too long (then it is ended).
int run_tool(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             std::chrono::milliseconds limit = std::chrono::seconds(20));

// Xvfb on a free display number of its own, so tests that send input do not disturb (or get
// disturbed by) other tests on the shared display.
class PrivateXServer {
public:
    // Empty display() when Xvfb cannot start. `extra` goes to Xvfb as it stands.
    PrivateXServer(int width, int height, bool with_record = true, const std::vector<std::string>& extra = {});
    ~PrivateXServer();
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A program left running beside the test, its standard output going to a file (or nowhere);
// ended when the object goes.
class BackgroundChild {
public:
    BackgroundChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                    const std::filesystem::path& output = {});
    ~BackgroundChild();
    BackgroundChild(const BackgroundChild&) = delete;
    BackgroundChild& operator=(const BackgroundChild&) = delete;
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A child with its standard input and output connected to us, one line per request/reply.
class LineChild {
public:
    LineChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
    ~LineChild();
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Sends the line and reads one reply line; none after `limit`.
    std::optional<std::string> ask(const std::string& line,
                                   std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

// Polls until the predicate holds or the limit passes; true when it held.
template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        struct timespec ts {0, 20 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
}

}  // namespace pv::test
