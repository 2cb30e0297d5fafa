#include "common/append_file.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "common/files.hpp"
#include "recording/temp_dir.hpp"

namespace pv::test {
namespace {

// Appends `lines` in a child process whose files may not grow past `limit` bytes (the way a
// full disk cuts a write short); answers, per line, whether the write reported success.
std::string append_with_limit(const std::filesystem::path& path, rlim_t limit, const std::vector<std::string>& lines) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);  // the write answers EFBIG instead of ending the process
        rlimit lim{limit, limit};
        setrlimit(RLIMIT_FSIZE, &lim);
        auto f = AppendFile::open(path);
        std::string verdicts;
        for (const auto& l : lines) verdicts += f && f->write(l).ok() ? 'y' : 'n';
        (void)!write(fds[1], verdicts.data(), verdicts.size());
        _exit(f ? 0 : 1);
    }
    close(fds[1]);
    std::string out;
    char buf[64];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

TEST(AppendFile, AWriteCutShortLeavesNothingOfItsLine) {
    test::TempDir dir;
    const auto path = dir.path() / "events.jsonl";
    // 10 + 10 bytes fit; the third line would end past 25: nothing of it stays, so the fourth,
    // short enough, begins where the second ended.
    const std::string verdicts =
        append_with_limit(path, 25, {"line one.\n", "line two.\n", "line three.\n", "four\n", "x\n"});
    EXPECT_EQ(verdicts, "yynyn");
    EXPECT_EQ(read_file(path).value_or("?"), "line one.\nline two.\nfour\n");
}

TEST(AppendFile, LinesAreAppendedAfterWhatTheFileHeld) {
    test::TempDir dir;
    const auto path = dir.path() / "log";
    ASSERT_TRUE(write_file_atomic(path, "kept\n").ok());
    auto f = AppendFile::open(path);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->write("a\n").ok());
    EXPECT_TRUE(f->write("b\n").ok());
    f->close();
    EXPECT_FALSE(f->write("c\n").ok());
    EXPECT_EQ(read_file(path).value_or(""), "kept\na\nb\n");
}

}  // namespace
}  // namespace pv::test
