/*
 * Forks a child whose stdin reads from one pipe and whose stdout and stderr both write to a second
 * pipe, then execs argv with a PATH search. The parent writes the given input, closes its end so
 * the child sees end of file, reads all output until the child's end closes, and then reaps the
 * child to get its exit status.
 */
#include "child_process.hpp"

#include <sys/wait.h>
#include <unistd.h>

namespace pv::test {

ChildResult run_child(const std::vector<std::string>& argv, const std::string& stdin_text) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[1]);
        close(out[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when exec fails. 127 then arrives in the parent as the exit code.
        _exit(127);
    }
    close(in[0]);
    // Closing the parent's copy of the write end is what lets the read loop see end of file once
    // the child exits.
    close(out[1]);
    if (!stdin_text.empty()) (void)!write(in[1], stdin_text.data(), stdin_text.size());
    close(in[1]);
    ChildResult r;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports -1.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace pv::test
