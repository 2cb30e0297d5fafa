#include "desktop/processes.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace pv::test {

namespace {

std::vector<std::string> merged_env(const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : extra) all[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : all) out.push_back(k + "=" + v);
    return out;
}

// fork + exec with the given descriptors as 0/1 (-1: /dev/null) and `keep` left open.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, int in_fd,
            int out_fd, int keep = -1) {
    auto envs = merged_env(env);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    int devnull = open("/dev/null", O_RDWR);
    dup2(in_fd >= 0 ? in_fd : devnull, 0);
    dup2(out_fd >= 0 ? out_fd : devnull, 1);
    if (!getenv("PV_TEST_CHILD_STDERR")) dup2(devnull, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keep) close(fd);
    execve(args[0][0] == '/' ? args[0] : ("/usr/bin/" + argv[0]).c_str(), args.data(), envp.data());
    _exit(127);
}

bool wait_pid(pid_t pid, std::chrono::milliseconds limit, int* code) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            *code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            return true;
        }
        if (std::chrono::steady_clock::now() > end) return false;
        struct timespec ts {0, 5 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
}

void end_child(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int code = 0;
    if (!wait_pid(pid, std::chrono::seconds(3), &code)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

}  // namespace

int run_tool(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             std::chrono::milliseconds limit) {
    pid_t pid = spawn(argv, env, -1, -1);
    if (pid < 0) return -1;
    int code = -1;
    if (!wait_pid(pid, limit, &code)) {
        end_child(pid);
        return -1;
    }
    return code;
}

PrivateXServer::PrivateXServer(int width, int height, bool with_record, const std::vector<std::string>& extra) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> argv{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                  with_record ? "+extension" : "-extension", "RECORD", "-nolisten", "tcp", "-noreset"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    pid_ = spawn(argv, {}, -1, -1, fds[1]);
    close(fds[1]);
    std::string number;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        struct pollfd p {fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0) break;
        if (c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        end_child(pid_);
        pid_ = -1;
        return;
    }
    display_ = ":" + number;
}

PrivateXServer::~PrivateXServer() { end_child(pid_); }

BackgroundChild::BackgroundChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                                 const std::filesystem::path& output) {
    int out = -1;
    if (!output.empty()) {
        out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) return;
    }
    pid_ = spawn(argv, env, -1, out);
    if (out >= 0) close(out);
}

BackgroundChild::~BackgroundChild() { end_child(pid_); }

LineChild::LineChild(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0) return;
    if (pipe(from_child) != 0) {
        close(to_child[0]);
        close(to_child[1]);
        return;
    }
    pid_ = spawn(argv, env, to_child[0], from_child[1]);
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    signal(SIGPIPE, SIG_IGN);
}

LineChild::~LineChild() {
    if (in_ >= 0) close(in_);  // the driver ends at the end of its input
    int code = 0;
    if (pid_ > 0 && !wait_pid(pid_, std::chrono::seconds(5), &code)) end_child(pid_);
    if (out_ >= 0) close(out_);
}

std::optional<std::string> LineChild::ask(const std::string& line, std::chrono::milliseconds limit) {
    if (pid_ <= 0) return std::nullopt;
    std::string msg = line + "\n";
    if (write(in_, msg.data(), msg.size()) != static_cast<ssize_t>(msg.size())) return std::nullopt;
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto lf = buffer_.find('\n');
        if (lf != std::string::npos) {
            std::string reply = buffer_.substr(0, lf);
            buffer_.erase(0, lf + 1);
            return reply;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        struct pollfd p {out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        buffer_.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace pv::test
