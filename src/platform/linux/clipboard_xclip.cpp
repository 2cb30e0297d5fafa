#include "platform/linux/clipboard_xclip.hpp"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/x_display.hpp"
#include "platform/linux/x_selection_reader.hpp"

// Xlib's Status macro would hide ours.
#undef Status

extern char** environ;

namespace pv::platform::linux_impl {

namespace {

using Clock = std::chrono::steady_clock;

void pause_briefly() {
    struct timespec ts {0, 2 * 1000 * 1000};
    nanosleep(&ts, nullptr);
}

// Writes everything; a reader that went away ends it without SIGPIPE (a socket, not a pipe).
bool send_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// xclip with the text on standard input; its exit code, or an error text.
struct XclipRun {
    int exit_code = -1;
    std::string error;
};

// Reaps xclip; past the deadline it is killed.
void wait_for_xclip(pid_t pid, Clock::time_point deadline, XclipRun& run) {
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
            else run.error = "xclip ended abnormally";
            return;
        }
        if (r < 0 && errno != EINTR) {
            run.error = "xclip could not be waited for";
            return;
        }
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            run.error = "xclip did not finish in time";
            return;
        }
        pause_briefly();
    }
}

// xclip on the clipboard selection, setting it (`in`: the text comes on standard input) or
// printing it; `child_end` becomes that standard input or output, the null device the other
// streams. Closes `child_end` here, and `our_end` too when xclip could not be started.
bool spawn_xclip(bool in, int child_end, int our_end, pid_t& pid, XclipRun& run) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in) {
        posix_spawn_file_actions_adddup2(&actions, child_end, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, child_end, 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child that keeps serving the selection lives on; it must hold none of our files.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char arg0[] = "xclip", arg1[] = "-selection", arg2[] = "clipboard", in_arg[] = "-in", out_arg[] = "-out";
    char* argv[] = {arg0, arg1, arg2, in ? in_arg : out_arg, nullptr};
    int rc = posix_spawnp(&pid, "xclip", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(child_end);
    if (rc == 0) return true;
    close(our_end);
    run.error = rc == ENOENT ? "xclip is not installed" : "xclip could not be started";
    return false;
}

XclipRun run_xclip(const std::string& text, Clock::time_point deadline) {
    XclipRun run;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        run.error = "no pipe to xclip could be made";
        return run;
    }
    pid_t pid = -1;
    if (!spawn_xclip(true, sv[1], sv[0], pid, run)) return run;
    bool sent = send_all(sv[0], text);
    close(sv[0]);
    wait_for_xclip(pid, deadline, run);
    if (run.error.empty() && run.exit_code == 0 && !sent) run.error = "xclip did not read the whole text";
    return run;
}

// What `xclip -o` printed, read as it comes (it stays in front and exits after printing), at
// most `limit` bytes.
struct XclipRead {
    XclipRun run;
    std::string out;
};

XclipRead read_xclip(Clock::time_point deadline, std::size_t limit) {
    XclipRead read;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        read.run.error = "no pipe from xclip could be made";
        return read;
    }
    pid_t pid = -1;
    if (!spawn_xclip(false, fds[1], fds[0], pid, read.run)) return read;
    char buf[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        struct pollfd p {fds[0], POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0) continue;
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (static_cast<std::size_t>(n) > limit - read.out.size()) {
            read.run.error = "the clipboard holds more text than can be kept";
            break;
        }
        read.out.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // A child still running here has passed the deadline or the limit: it is ended.
    if (!read.run.error.empty()) kill(pid, SIGKILL);
    XclipRun waited;
    wait_for_xclip(pid, deadline, waited);
    if (read.run.error.empty()) read.run = waited;
    return read;
}

}  // namespace

struct XclipClipboard::Impl {
    std::chrono::milliseconds limit;
    std::size_t content_limit = 0;
    std::chrono::milliseconds content_time{0};
    Display* dpy = nullptr;
    Atom clipboard = None;

    ~Impl() { close_x_display(dpy); }

    bool connect() {
        if (dpy) return true;
        dpy = open_x_display();
        if (!dpy) return false;
        clipboard = XInternAtom(dpy, "CLIPBOARD", False);
        return true;
    }

    Window owner() {
        XErrorTrap trap(dpy);
        Window w = XGetSelectionOwner(dpy, clipboard);
        return trap.ok() ? w : None;
    }
};

XclipClipboard::XclipClipboard(std::chrono::milliseconds limit, std::size_t content_limit,
                               std::chrono::milliseconds content_time)
    : impl_(std::make_unique<Impl>()) {
    impl_->limit = limit;
    impl_->content_limit = content_limit;
    impl_->content_time = content_time;
}
XclipClipboard::~XclipClipboard() = default;

Status XclipClipboard::set_text(const std::string& text) {
    std::lock_guard<std::mutex> g(mutex_);
    Impl& s = *impl_;
    if (!s.connect()) return Error{"The clipboard could not be set: no X display"};
    Window before = s.owner();
    auto deadline = Clock::now() + s.limit;
    XclipRun run = run_xclip(text, deadline);
    if (!run.error.empty()) return Error{"The clipboard could not be set: " + run.error};
    if (run.exit_code != 0)
        return Error{"The clipboard could not be set: xclip failed with exit code " + std::to_string(run.exit_code)};
    // xclip's parent may exit before its child's claim on the selection reaches the server;
    // the clipboard holds the text only once a new owner stands.
    for (;;) {
        Window now = s.owner();
        if (now != None && now != before) return Status::success();
        if (Clock::now() > deadline) return Error{"The clipboard could not be set: xclip never took the clipboard"};
        pause_briefly();
    }
}

Result<std::optional<std::string>> XclipClipboard::text() {
    std::lock_guard<std::mutex> g(mutex_);
    Impl& s = *impl_;
    if (!s.connect()) return Error{"The clipboard could not be read: no X display"};
    if (s.owner() == None) return std::optional<std::string>{};
    XclipRead read = read_xclip(Clock::now() + s.limit, kReadLimit);
    if (!read.run.error.empty()) return Error{"The clipboard could not be read: " + read.run.error};
    // An owner that offers no text makes xclip fail: there is no text to keep.
    if (read.run.exit_code != 0) return std::optional<std::string>{};
    return std::optional<std::string>{std::move(read.out)};
}

Result<ClipboardContent> XclipClipboard::content() {
    std::lock_guard<std::mutex> g(mutex_);
    auto read = read_selection("CLIPBOARD", Clock::now() + impl_->content_time, impl_->content_limit);
    if (!read) return Error{"The clipboard could not be read: " + read.error()};
    return read;
}

Status XclipClipboard::put_back(const ClipboardContent& content) {
    std::lock_guard<std::mutex> g(mutex_);
    Impl& s = *impl_;
    // Ours from an earlier put-back, or already taken by someone else: done with either way.
    owner_.reset();
    if (content.forms.empty()) {
        if (!s.connect()) return Error{"The clipboard could not be emptied: no X display"};
        XErrorTrap trap(s.dpy);
        XSetSelectionOwner(s.dpy, s.clipboard, None, CurrentTime);
        if (!trap.ok()) return Error{"The clipboard could not be emptied"};
        return Status::success();
    }
    auto taken = XSelectionOwner::take("CLIPBOARD", content, Clock::now() + s.limit);
    if (!taken) return Error{"The clipboard could not be given its content: " + taken.error()};
    owner_ = std::move(*taken);
    return Status::success();
}

}  // namespace pv::platform::linux_impl
