/*
 * Starts programs with posix_spawn in one of two ways. The first starts a program detached, in a
 * new session with its standard streams on /dev/null. The second runs a program to the end,
 * draining its output and error pipes together. It can also send SIGTERM to every running copy of
 * a program file owned by this user. SpawnSetup builds what both paths share: no signals blocked,
 * SIGPIPE back to default, and descriptors from 3 up closed in the child. Both paths reap the
 * child through wait_for, which retries on EINTR.
 */
#include "platform/linux/program_runner_posix.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/files.hpp"
#include "common/threads.hpp"

extern char** environ;

namespace pv::platform::linux_impl {

namespace fs = std::filesystem;

namespace {

// Only this many final bytes of standard error are kept; older bytes are dropped from the front as
// more arrive.
constexpr std::size_t kStderrTailBytes = 4096;

// posix_spawn reports a missing program as ENOENT through its return value; any other code gets
// the system's text.
std::string spawn_error_text(const fs::path& program, int err) {
    if (err == ENOENT) return "program not found: " + program.string();
    return os_error_text(err);
}

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
        // Our ignored SIGPIPE and blocked signals are not the child's business.
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    int spawn(const fs::path& program, const std::vector<std::string>& args, pid_t* pid) {
        // Added after the caller's opens and dup2s onto 0 to 2, so it runs last in the child and
        // closes every higher descriptor, pipe ends included.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_setflags(&attr, static_cast<short>(flags));
        // argv[0] is the program path; the strings are copied so data() yields the non-const char*
        // posix_spawn takes, and they live until the call returns.
        std::vector<std::string> owned;
        owned.push_back(program.string());
        owned.insert(owned.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : owned) argv.push_back(a.data());
        argv.push_back(nullptr);
        return posix_spawn(pid, program.c_str(), &actions, &attr, argv.data(), environ);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int flags = 0;
};

// {true, code} for a normal exit, {false, signal} for death by a signal, {false, 0} for any other
// status.
ProgramExit exit_of(int status) {
    if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
    if (WIFSIGNALED(status)) return {false, WTERMSIG(status)};
    return {false, 0};
}

Result<ProgramExit> wait_for(pid_t pid) {
    int status = 0;
    for (;;) {
        // Blocks until the child ends; a signal interrupting waitpid only repeats the wait.
        if (waitpid(pid, &status, 0) == pid) return exit_of(status);
        if (errno != EINTR) return Error{os_error_text(errno)};
    }
}

}  // namespace

Status PosixProgramRunner::start_detached(const fs::path& program, const std::vector<std::string>& args) {
    SpawnSetup s;
    // A new session separates the child from our terminal and process group.
    s.flags |= POSIX_SPAWN_SETSID;
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&s.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    if (int err = s.spawn(program, args, &pid)) return Error{spawn_error_text(program, err)};
    // Nobody waits for a detached child but this reaper, so it never lingers as a zombie.
    if (!spawn_detached("pv-reaper", 256 * 1024, [pid] { (void)wait_for(pid); })) (void)wait_for(pid);
    return Status::success();
}

Result<ProgramExit> PosixProgramRunner::run(const fs::path& program, const std::vector<std::string>& args,
                                            const std::function<void(std::string_view)>& on_stdout,
                                            std::string* stderr_tail) {
    int out[2], err[2];
    // O_CLOEXEC keeps our ends out of any other spawned child; the dup2 copies on 1 and 2 in the
    // child do not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0) return Error{os_error_text(errno)};
    if (pipe2(err, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(out[0]);
        ::close(out[1]);
        return Error{os_error_text(e)};
    }
    SpawnSetup s;
    posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&s.actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&s.actions, err[1], 2);
    pid_t pid = 0;
    int spawn_err = s.spawn(program, args, &pid);
    ::close(out[1]);
    ::close(err[1]);
    if (spawn_err) {
        ::close(out[0]);
        ::close(err[0]);
        return Error{spawn_error_text(program, spawn_err)};
    }
    // Both streams are read together, so a child writing much to standard error never blocks.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_count = 2;
    char buf[65536];
    std::string tail;
    // Runs until both pipes reach end of file or fail; poll waits with no timeout.
    while (open_count > 0) {
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Any other poll failure ends the reading; the child is still waited for below.
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR are read too, so a closed pipe yields 0 or -1 and leaves the
            // set; a negative fd makes poll skip its entry.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
                continue;
            }
            std::string_view chunk(buf, static_cast<std::size_t>(got));
            if (i == 0) {
                if (on_stdout) on_stdout(chunk);
            } else {
                tail.append(chunk);
                // With 4000 bytes held and a 500-byte chunk, 4500 are held and the first 404
                // erased, leaving the last 4096.
                if (tail.size() > kStderrTailBytes) tail.erase(0, tail.size() - kStderrTailBytes);
            }
        }
    }
    // Closes whatever is still open when reading ended on a poll failure.
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    if (stderr_tail) *stderr_tail = std::move(tail);
    return wait_for(pid);
}

int PosixProgramRunner::end_instances_of(const fs::path& program) {
    std::error_code ec;
    // The canonical path has symlinks resolved, as /proc/<pid>/exe links show it; a path that
    // cannot be resolved ends nothing.
    fs::path target = fs::canonical(program, ec);
    if (ec) return 0;
    const std::string wanted = target.string();
    const uid_t me = getuid();
    const pid_t self = getpid();
    int ended = 0;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entries of /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == self) continue;
        struct stat st{};
        // The /proc entry's owner is the process's user, so only processes of this user are
        // picked.
        if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != me) continue;
        char link[4096];
        // One byte is kept spare; readlink adds no terminator, and exe is built from the returned
        // count.
        ssize_t n = ::readlink((entry.path() / "exe").c_str(), link, sizeof link - 1);
        if (n <= 0) continue;
        std::string exe(link, static_cast<std::size_t>(n));
        // A program file replaced while it runs shows as "<path> (deleted)".
        if (exe != wanted && exe != wanted + " (deleted)") continue;
        // SIGTERM only asks; the count is of signals delivered, not of processes that actually
        // ended.
        if (::kill(pid, SIGTERM) == 0) ++ended;
    }
    return ended;
}

}  // namespace pv::platform::linux_impl
