/*
 * Tests model setup: turning the download program's output into progress events, checking model
 * names, finding or installing the server program from a pinned archive, pulling a model, and the
 * status check. It also tests the POSIX program runner. The ModelSetup fixture fills a
 * SetupPlatform `p_` that points into a private temporary folder. Its emit records each event as
 * JSON, its sleep only counts pauses, its server base is the fixture's recording server, and its
 * runner is the real PosixProgramRunner. That runner runs a shell script written by
 * put_fake_program, which logs its own arguments, so each test checks both the events sent and the
 * commands run.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "ai/archive_fixture.hpp"
#include "ai/fake_program_runner.hpp"
#include "ai/model_server_stand_in.hpp"
#include "ai/model_setup.hpp"
#include "ai/pull_progress.hpp"
#include "ai/server_archive.hpp"
#include "common/files.hpp"
#include "core/app_state.hpp"
#include "core/config_commands.hpp"
#include "core/data_dir.hpp"
#include "platform/linux/program_runner_posix.hpp"

// The process environment, handed to posix_spawn so the spawned programs inherit it.
extern char** environ;

namespace pv::test {
namespace {

using ai::check_model_name;
using ai::check_model_server;
using ai::check_ollama;
using ai::default_setup_platform;
using ai::install_model_server;
using ai::is_layer_progress;
using ai::kMaxPullEvents;
using ai::kMaxPullLineBytes;
using ai::kPullStartPercent;
using ai::LineSplitter;
using ai::next_pull_percent;
using ai::pull_model;
using ai::setup_progress_json;
using ai::SetupPlatform;
using ai::SetupProgress;
using ai::Sha256;
using core::find_server_program;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

// The numbers in a line, such as "42%", play no part. As the expectations show, each "pulling"
// line adds 5 from the start of 10 and stops at 85, "verifying" gives 90, other lines keep the
// value, and "success" gives 100. The min(c, 99) mirrors the pull, which sends 99 for "success"
// and keeps 100 for the final ready event.
TEST(PullProgress, PercentagesFollowTheDownloadLines) {
    std::vector<std::string> lines(16, "pulling 6a0746a1ec1a: 42% ▕███  ▏ 1.2 GB/2.9 GB");
    lines.push_back("verifying sha256 digest");
    lines.push_back("writing manifest");
    lines.push_back("success");
    std::vector<int> sent;
    int c = kPullStartPercent;
    for (const auto& l : lines) {
        c = next_pull_percent(c, l);
        sent.push_back(std::min(c, 99));
    }
    const std::vector<int> expected = {15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 85, 90, 90, 99};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(next_pull_percent(40, "pulling manifest ... success"), 100);
    // A "pulling" line after 90 goes back to 85: the 85 limit applies even when it lowers the
    // value.
    EXPECT_EQ(next_pull_percent(90, "pulling fe3a"), 85);
    EXPECT_EQ(next_pull_percent(37, "writing manifest"), 37);
}

// Every line of one output, fed whole and then byte by byte (a pipe may cut anywhere).
std::vector<std::string> split_lines(const std::string& output) {
    std::vector<std::string> whole, bytewise;
    LineSplitter a([&](std::string_view l) { whole.emplace_back(l); });
    a.feed(output);
    a.finish();
    LineSplitter b([&](std::string_view l) { bytewise.emplace_back(l); });
    for (char c : output) b.feed(std::string_view(&c, 1));
    b.finish();
    EXPECT_EQ(whole, bytewise) << output;
    return whole;
}

// Each case is run through split_lines, so every expectation also holds when the output arrives
// one byte at a time.
TEST(PullProgress, LinesEndAtLineFeedsAndCarriageReturnsWithoutEscapes) {
    using L = std::vector<std::string>;
    struct Case {
        std::string output;
        L lines;
    };
    // In the escapes case, two operating-system commands ended by BEL and by ESC backslash, a
    // character-set choice and a two-byte escape all drop out, leaving "xyzw".
    const Case cases[] = {
        {"a\nb\n\nc", {"a", "b", "", "c"}},
        // A CR LF pair is one end; a CR LF on its own is an empty line.
        {"a\r\nb\r\n\r\nc\r\r\n", {"a", "b", "", "c"}},
        // Redrawn in place: every carriage return ends a line of its own.
        {"pulling 6a07:  10%\rpulling 6a07:  20%\rpulling 6a07:  30%\n",
         {"pulling 6a07:  10%", "pulling 6a07:  20%", "pulling 6a07:  30%"}},
        {"last\r", {"last"}},
        // Terminal escapes leave no trace; a piece of escapes alone is no line.
        {"\x1b[?25l\x1b[?2026h\x1b[1Gpulling manifest \x1b[K\n\x1b[?25h", {"pulling manifest "}},
        {"\x1b[A\x1b[1Gpulling 6a07: 42% \xe2\x96\x95\xe2\x96\x88\xe2\x96\x8f\x1b[K\r\x1b[K\n",
         {"pulling 6a07: 42% \xe2\x96\x95\xe2\x96\x88\xe2\x96\x8f"}},
        {"\x1b]0;title\x07x\x1b]2;t\x1b\\y\x1b(Bz\x1b" "7w\n", {"xyzw"}},
        // A sequence broken by a line end does not swallow the next line.
        {"a\x1b[12\nb\n", {"a", "b"}},
        // Frames that move the cursor back up and to the first column instead of a carriage return.
        {"\x1b[?25l\x1b[1Gpulling manifest \x1b[K\x1b[?25h"
         "\x1b[?25l\x1b[1Gpulling manifest \x1b[K\npulling 6a07:  10%\x1b[K\x1b[?25h"
         "\x1b[?25l\x1b[A\x1b[1Gpulling manifest \x1b[K\npulling 6a07:  20%\x1b[K\x1b[?25h\n",
         {"pulling manifest ", "pulling manifest ", "pulling 6a07:  10%", "pulling manifest ", "pulling 6a07:  20%"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_lines(c.output), c.lines) << c.output;
}

// The bound is kMaxPullLineBytes. The three-byte character would cross it, so the line is cut
// before the character rather than inside it. Everything after, up to the carriage return, is
// dropped instead of starting new lines.
TEST(PullProgress, ALongLineIsCutAtAWholeCharacterAndTheRestDropped) {
    // 4095 bytes, then a three-byte character that does not fit, then 8 MiB more.
    std::string output(kMaxPullLineBytes - 1, 'x');
    output += "\xe2\x96\x88";
    output.append(8u << 20, 'y');
    output += "\rnext\n";
    std::vector<std::string> got;
    LineSplitter s([&](std::string_view l) { got.emplace_back(l); });
    s.feed(output);
    s.finish();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::string(kMaxPullLineBytes - 1, 'x'));
    EXPECT_EQ(got[1], "next");
}

// Only "pulling " followed by a hex digest counts: "manifest", a run as short as "abc", or hex
// followed by other letters do not. Error texts and "verifying" lines do not count either.
TEST(PullProgress, OnlyBytesOfALayerMeanTheDownloadHadBegun) {
    for (const char* yes : {"pulling 6a0746a1ec1a:  42% \xe2\x96\x95", "pulling 170370233dd5... 100%", "pulling fe3a"})
        EXPECT_TRUE(is_layer_progress(yes)) << yes;
    for (const char* no : {"pulling manifest", "pulling manifest ", "pulling", "pulling abc", "pulling 6a07zz",
                           "verifying sha256 digest", "Error: pull model manifest: file does not exist"})
        EXPECT_FALSE(is_layer_progress(no)) << no;
}

std::string utf8_of(char32_t c) {
    char bytes[U8_MAX_LENGTH];
    int32_t n = 0;
    // U8_APPEND_UNSAFE does no bounds check; the buffer holds U8_MAX_LENGTH bytes, the longest
    // encoding of one code point, so it always fits.
    U8_APPEND_UNSAFE(bytes, n, static_cast<UChar32>(c));
    return std::string(bytes, static_cast<std::size_t>(n));
}

// A name starting with '-' would be read by the download program as an option. Names with white
// space would be split, and controls, bytes that are not UTF-8 and a 2000-byte name are refused
// too. Names with letters from other scripts are accepted.
TEST(ModelNames, NamesThatCouldBeOptionsOrSplitAreRefused) {
    for (const char* ok : {"llava:7b", "qwen3.5:0.8b", "library/phi4-mini:latest", "a-b", "mod\xc3\xa8le",
                           "\xe6\xa8\xa1\xe5\x9e\x8b"})
        EXPECT_TRUE(check_model_name(ok)) << ok;
    for (std::string bad : {std::string("-x"), std::string("--insecure"), std::string("a b"), std::string("a\tb"),
                            std::string("a\nb"), std::string(""), std::string("a\x7f"), std::string("a\xc2\xa0z"),
                            std::string("a\xc2\x85z"), std::string("a\xff"), std::string(2000, 'a')})
        EXPECT_FALSE(check_model_name(bad)) << bad;
    // Unicode white space, separators and the characters drawn as nothing, between two letters.
    const char32_t invisible[] = {0x2028, 0x2029, 0x3000, 0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF,
                                  0x1680, 0x2000, 0x2005, 0x200A, 0x205F, 0x180E, 0x00AD, 0x200E,
                                  0x202E, 0x2066, 0x3164, 0xFE0F, 0xE0001, 0x1D173};
    // Each code point sits between "llava" and ":7b", so that character alone is what makes the
    // name fail.
    for (char32_t c : invisible)
        EXPECT_FALSE(check_model_name("llava" + utf8_of(c) + ":7b")) << std::hex << static_cast<unsigned>(c);
}

// A private folder with the program's place, the stand-in server and a recording platform.
class ModelSetup : public ::testing::Test {
protected:
    // mkdtemp makes a fresh folder per test. The program path under it does not exist until a test
    // lays something out there.
    void SetUp() override {
        char tmpl[] = "/tmp/pv-setup-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        p_.program_path = root_ / "share/Programs/Ollama/ollama";
        fake_dir_ = program_dir();
        // Recording takes the mutex because events() may read the list while a pull is still
        // emitting.
        p_.emit = [this](const SetupProgress& e) {
            std::lock_guard<std::mutex> g(mutex_);
            events_.push_back(setup_progress_json(e));
        };
        // Waits cost no time and are only counted, so a test can tell how many tries a wait made.
        p_.sleep = [this](std::chrono::milliseconds) { ++sleeps_; };
        p_.server_base = server_.base();
        p_.runner = std::make_shared<platform::linux_impl::PosixProgramRunner>();
    }
    // Removes the whole folder, program, logs and unpacked files included.
    void TearDown() override { fs::remove_all(root_); }

    fs::path program_dir() const { return p_.program_path.parent_path(); }

    // The download program of our own: "serve" ends at once, "pull" prints the fixture's
    // bytes, floods its standard error, then writes err.txt there and ends with the fixture's
    // exit code. Its fixture files live beside it, wherever it is put.
    void put_fake_program(const std::string& output, int exit_code, std::optional<fs::path> at = {},
                          const std::string& pull = R"SH(cat "$dir/out.txt")SH") {
        // With `at`, the program goes elsewhere, for instance into a PATH folder. fake_dir_
        // follows it so argv_log() reads that program's log.
        fs::path program = at.value_or(p_.program_path);
        fs::path dir = program.parent_path();
        fake_dir_ = dir;
        fs::create_directories(dir);
        ASSERT_TRUE(write_file_atomic(dir / "out.txt", output));
        ASSERT_TRUE(write_file_atomic(dir / "exit_code", std::to_string(exit_code)));
        // err.txt is written only when absent, so text set earlier with put_stderr survives;
        // callers must call put_stderr first.
        if (!fs::exists(dir / "err.txt")) {
            // The "s" suffix keeps the embedded NUL, which a plain literal would end at.
            ASSERT_TRUE(write_file_atomic(dir / "err.txt", "\n\0Error: the pull stopped\r\n\n"s));
        }
        // The script exits 0 for "serve" and 64 for any other first argument. For "pull" it writes
        // a megabyte to standard error, more than a pipe holds, before its own error text, so the
        // pull only ends if standard error is read while it runs.
        ASSERT_TRUE(write_file_atomic(program, R"SH(#!/bin/sh
dir=$(dirname "$0")
echo "$0 $*" >> "$dir/argv.log"
case "$1" in
  serve) exit 0 ;;
  pull) )SH" + pull + R"SH(
        yes "noise on standard error" | head -c 1048576 >&2
        cat "$dir/err.txt" >&2
        exit "$(cat "$dir/exit_code")" ;;
esac
exit 64
)SH"));
        // The runner must be able to execute the script; owner_all gives read, write and execute.
        fs::permissions(program, fs::perms::owner_all);
    }
    void put_stderr(const std::string& text) {
        fs::create_directories(program_dir());
        ASSERT_TRUE(write_file_atomic(program_dir() / "err.txt", text));
    }
    // No log yet means nothing has been run, which reads as "".
    std::string argv_log() { return read_file(fake_dir_ / "argv.log").value_or(""); }
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> g(mutex_);
        return events_;
    }
    // Builds the same JSON that emit records, so expectations can be compared as strings.
    static std::string ev(const char* stage, const std::string& message, unsigned percent) {
        return setup_progress_json({stage, message, percent});
    }
    std::string sha256_of(const std::string& bytes) {
        Sha256 h;
        h.update(bytes);
        return h.hex_digest();
    }
    // The digest defaults to the bytes' own SHA-256; passing another one tests the mismatch.
    void serve_archive(const std::string& bytes, bool cut_short = false, std::optional<std::string> sha = {}) {
        server_.serve_file("ollama-linux.tgz", bytes, cut_short);
        p_.installer = {server_.base() + "/download/ollama-linux.tgz", sha.value_or(sha256_of(bytes))};
    }
    bool program_dir_empty() {
        std::error_code ec;
        return !fs::exists(program_dir(), ec) || fs::is_empty(program_dir(), ec);
    }
    // Archives are saved beside the program folder under the ".ollama-archive-" prefix; any such
    // file left over means the cleanup was skipped.
    bool archive_left_behind() {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(program_dir().parent_path(), ec))
            if (e.path().filename().string().rfind(".ollama-archive-", 0) == 0) return true;
        return false;
    }

    fs::path root_;
    fs::path fake_dir_;
    StandInModelServer server_;
    SetupPlatform p_;
    std::mutex mutex_;
    std::vector<std::string> events_;
    std::atomic<int> sleeps_{0};
};

// Sixteen "pulling" lines climb from 15 to 85 in steps of 5, with the sixteenth held at 85. The
// last three lines give 90, 90 and 99, then the ready event gives 100.
TEST_F(ModelSetup, PullSendsEveryLineWithItsPercentageThenReady) {
    std::string out;
    for (int i = 1; i <= 16; ++i) out += "pulling layer " + std::to_string(i) + "\n";
    out += "verifying sha256 digest\nwriting manifest\nsuccess\n";
    put_fake_program(out, 0);
    ASSERT_TRUE(pull_model(p_, "llava:7b"));
    std::vector<std::string> expected = {ev("pulling_model", "Downloading llava:7b \u2014 this may take a few minutes\u2026", 10)};
    const unsigned percents[] = {15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 85};
    for (int i = 0; i < 16; ++i) expected.push_back(ev("pulling_model", "pulling layer " + std::to_string(i + 1), percents[i]));
    expected.push_back(ev("pulling_model", "verifying sha256 digest", 90));
    expected.push_back(ev("pulling_model", "writing manifest", 90));
    expected.push_back(ev("pulling_model", "success", 99));
    expected.push_back(ev("model_ready", "llava:7b is ready!", 100));
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(events().front(),
              "{\"message\":\"Downloading llava:7b \xe2\x80\x94 this may take a few minutes\xe2\x80\xa6\",\"percent\":10,"
              "\"stage\":\"pulling_model\"}");
    // "serve" was started (detached, so its line may come late) and "pull" got exactly the name.
    EXPECT_NE(argv_log().find("ollama pull llava:7b\n"), std::string::npos) << argv_log();
    // "serve" is started detached and not waited for, so its log line is polled for up to 5 s.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (argv_log().find("ollama serve\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(argv_log().find("ollama serve\n"), std::string::npos) << argv_log();
    // The server answered the first /api/tags request, so there was one request and no pause.
    EXPECT_EQ(server_.count("/api/tags"), 1u);
    EXPECT_EQ(sleeps_, 0);
}

TEST_F(ModelSetup, PullSkipsLinesThatAreNotUtf8AndKeepsEmptyOnes) {
    // The line that is not UTF-8 sends no event and does not move the percentage. The empty line
    // is kept with the current 15. "success" has no final line feed and is still seen when the
    // output ends.
    put_fake_program("pulling a\r\n\xff\xfe bad\n\npulling b\nsuccess", 0);
    ASSERT_TRUE(pull_model(p_, "moondream"));
    auto got = events();
    const std::vector<std::string> expected = {
        ev("pulling_model", "Downloading moondream \u2014 this may take a few minutes\u2026", 10),
        ev("pulling_model", "pulling a", 15),
        ev("pulling_model", "", 15),
        ev("pulling_model", "pulling b", 20),
        ev("pulling_model", "success", 99),
        ev("model_ready", "moondream is ready!", 100),
    };
    EXPECT_EQ(got, expected);
}

TEST_F(ModelSetup, AFailingDownloadProgramIsAFailure) {
    const std::string manifest = "\x1b[?25l\x1b[1Gpulling manifest \x1b[K\x1b[?25h\x1b[?25l\x1b[1Gpulling manifest \x1b[K\n";
    const std::string noise = "\nsome words\n";
    struct Case {
        std::string output;
        std::string err;
        int exit_code;
        bool interrupted;
        std::string detail;  // the program's own words in the answer
    };
    // The interrupted flag says whether the error must mention "decoding", which happens only
    // after bytes of a layer were seen. The expected details show a line starting with "Error:"
    // from either stream being used, otherwise the last non-empty line of standard error, with
    // escapes and NULs left out.
    const Case cases[] = {
        // Bytes of a layer came, then the program stopped: the download broke off.
        {manifest + "pulling 6a0746a1ec1a:  12% \xe2\x96\x95\xe2\x96\x88  \xe2\x96\x8f\x1b[K\r", "\n\0Error: the pull stopped\r\n\n"s,
         3, true, "Error: the pull stopped"},
        // A name that does not exist: the manifest only, then the program's error.
        {manifest, "\n\x1b[?25h\x1b[?25lError: pull model manifest: file does not exist\n", 1, false,
         "Error: pull model manifest: file does not exist"},
        {manifest + "Error: pull model manifest: file does not exist\n", noise, 1, false,
         "Error: pull model manifest: file does not exist"},
        {"", noise, 2, false, "some words"},
    };
    for (const auto& c : cases) {
        events_.clear();
        put_stderr(c.err);
        put_fake_program(c.output, c.exit_code);
        // The model name is valid and the program exists, so the failure can only come from its
        // exit code.
        Status s = pull_model(p_, "llama3.3:8b");
        ASSERT_FALSE(s) << c.output;
        EXPECT_NE(s.error().find("exited with code " + std::to_string(c.exit_code) + ": " + c.detail), std::string::npos)
            << s.error();
        EXPECT_EQ(s.error().find("decoding") != std::string::npos, c.interrupted) << s.error();
        EXPECT_EQ(s.error().find("program not found"), std::string::npos) << s.error();
        // Terminal escapes from the program's output must not reach the error text.
        EXPECT_EQ(s.error().find('\x1b'), std::string::npos) << s.error();
        for (const auto& e : events()) EXPECT_EQ(e.find("model_ready"), std::string::npos) << e;
    }
}

// The progress line redrawn in place reaches the page frame by frame while the program
// still runs: this program draws its second frame, then goes on only once the page has seen
// the first frame's percentage.
TEST_F(ModelSetup, RedrawnProgressArrivesWhileTheDownloadRuns) {
    // The script draws two frames, then polls for up to 10 s (200 × 0.05 s) for the file "go". If
    // it never appears, the script logs "never seen" and then draws the rest.
    put_fake_program("", 0, {}, R"SH(printf '\033[?25l\033[1Gpulling manifest \033[K\npulling 6a0746a1ec1a:  10%% \342\226\225\342\226\210 \342\226\217 290 MB/2.9 GB\033[K\033[?25h'
        printf '\033[?25l\033[A\033[1Gpulling manifest \033[K\npulling 6a0746a1ec1a:  55%% \033[K\033[?25h'
        i=0; while [ ! -e "$dir/go" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
        [ -e "$dir/go" ] || echo "never seen" >> "$dir/argv.log"
        printf '\033[?25l\033[A\033[1Gpulling manifest \033[K\npulling 6a0746a1ec1a: 100%% \033[K\nverifying sha256 digest \033[K\r\nsuccess \033[K\n\033[?25h')SH");
    const std::string first = "pulling 6a0746a1ec1a:  10% \xe2\x96\x95\xe2\x96\x88 \xe2\x96\x8f 290 MB/2.9 GB";
    auto inner = p_.emit;
    // The wrapper creates "go" the moment the first frame's line is emitted, so the script only
    // goes on if lines reach emit while it still runs. pull_model waits for the script to end, so
    // lines collected only at the end would be seen too late.
    p_.emit = [&](const SetupProgress& e) {
        if (e.message == first) {
            ASSERT_TRUE(write_file_atomic(program_dir() / "go", ""));
        }
        inner(e);
    };
    ASSERT_TRUE(pull_model(p_, "llava:7b"));
    EXPECT_EQ(argv_log().find("never seen"), std::string::npos) << "the first percentage came only at the end";
    // Each "pulling manifest " redraw is a pulling line of its own and moves the percentage by 5,
    // like the layer lines between them.
    const std::vector<std::string> expected = {
        ev("pulling_model", "Downloading llava:7b \u2014 this may take a few minutes\u2026", 10),
        ev("pulling_model", "pulling manifest ", 15),
        ev("pulling_model", first, 20),
        ev("pulling_model", "pulling manifest ", 25),
        ev("pulling_model", "pulling 6a0746a1ec1a:  55% ", 30),
        ev("pulling_model", "pulling manifest ", 35),
        ev("pulling_model", "pulling 6a0746a1ec1a: 100% ", 40),
        ev("pulling_model", "verifying sha256 digest ", 90),
        ev("pulling_model", "success ", 99),
        ev("model_ready", "llava:7b is ready!", 100),
    };
    EXPECT_EQ(events(), expected);
}

TEST_F(ModelSetup, EndlessOutputCostsBoundedEvents) {
    // One 8 MiB line without an end, then more lines than the events allowed.
    put_fake_program("", 0, {}, R"SH(head -c 8388608 /dev/zero | tr '\0' 'x'; printf '\r'; yes "pulling" | head -n 150000; echo success)SH");
    ASSERT_TRUE(pull_model(p_, "moondream"));
    auto got = events();
    // The opening event, kMaxPullEvents line events and the ready event: lines past the limit send
    // nothing.
    ASSERT_EQ(got.size(), kMaxPullEvents + 2);
    // The 8 MiB line arrives cut to kMaxPullLineBytes. A line of x's is not a pulling line, so the
    // percentage stays at 10.
    EXPECT_EQ(got[1], ev("pulling_model", std::string(kMaxPullLineBytes, 'x'), 10));
    std::size_t longest = 0;
    for (const auto& e : got) longest = std::max(longest, e.size());
    EXPECT_LT(longest, kMaxPullLineBytes + 100);
    // Lines past the bound still count: the closing "success" was seen.
    EXPECT_EQ(got.back(), ev("model_ready", "moondream is ready!", 100));
}

// What "installed" means is the same for the set-up check, the installation and the pull.
TEST_F(ModelSetup, OneMeaningOfInstalled) {
    // Each case lays out the files and gives the path expected to run, or none. The same answer
    // must come from is_setup_complete, find_server_program, install_model_server and pull_model.
    const fs::path on_path = root_ / "bin/ollama";
    struct Case {
        const char* name;
        std::function<void()> lay_out;
        std::optional<fs::path> runs;  // none: not installed
    };
    const Case cases[] = {
        {"a dangling link at the program path", [&] {
             fs::create_directories(program_dir());
             fs::create_symlink(root_ / "gone", p_.program_path);
         }, std::nullopt},
        {"a file that may not be run", [&] {
             put_fake_program("success\n", 0);
             fs::permissions(p_.program_path, fs::perms::owner_read | fs::perms::owner_write);
         }, std::nullopt},
        {"a program only on PATH", [&] { put_fake_program("success\n", 0, on_path); }, on_path},
        {"a folder at the program path, a program on PATH", [&] {
             fs::create_directories(p_.program_path);
             put_fake_program("success\n", 0, on_path);
         }, on_path},
        {"a link to a program at the program path", [&] {
             put_fake_program("success\n", 0, program_dir() / "ollama-0.1");
             fs::create_symlink("ollama-0.1", p_.program_path);
         }, p_.program_path},
        {"a program at the program path", [&] { put_fake_program("success\n", 0); }, p_.program_path},
    };
    const fs::path profile = root_ / "home";
    fs::create_directories(profile);
    // A missing folder first, then the folder of on_path, so the search goes on past entries that
    // do not exist.
    p_.search_path = (root_ / "nothing").string() + ":" + on_path.parent_path().string();
    static core::AppState state;
    static Runtime runtime;
    core::Desktop desktop;
    desktop.data = core::DataDir{profile, std::nullopt, root_ / "share"};
    desktop.search_path = p_.search_path;
    // The commands look where this data folder's program path points.
    ASSERT_EQ(default_setup_platform(desktop, nullptr).program_path, p_.program_path);
    core::CallEnv env{state, desktop, runtime, nullptr};
    for (const auto& c : cases) {
        // Clears both layouts, and with them any argv.log and err.txt, so each case starts from
        // nothing.
        for (const auto& d : {root_ / "share", root_ / "bin"}) fs::remove_all(d);
        c.lay_out();
        events_.clear();
        auto complete = core::is_setup_complete(env);
        ASSERT_TRUE(complete.ok()) << c.name;
        EXPECT_EQ(complete.value(), c.runs ? "true" : "false") << c.name;
        EXPECT_EQ(find_server_program(p_.program_path, p_.search_path), c.runs) << c.name;
        // Installed: nothing to install. Not installed: no archive is set here, so it says so.
        Status installed = install_model_server(p_);
        EXPECT_EQ(installed.ok(), c.runs.has_value()) << c.name;
        if (!installed.ok()) {
            EXPECT_NE(installed.error().find("program not found"), std::string::npos) << installed.error();
        }
        events_.clear();
        Status pulled = pull_model(p_, "llava:7b");
        if (c.runs) {
            EXPECT_TRUE(pulled) << c.name << ": " << (pulled ? "" : pulled.error());
            // The logged "$0" is the path that was run. For the link case it is the program path
            // itself, not the link's target.
            EXPECT_NE(argv_log().find(c.runs->string() + " pull llava:7b\n"), std::string::npos) << c.name << argv_log();
        } else {
            ASSERT_FALSE(pulled) << c.name;
            EXPECT_EQ(pulled.error().rfind("Could not run ollama: program not found", 0), 0u) << pulled.error();
        }
    }
}

// Both names are refused by check_model_name before anything else: no event, no program run, no
// server request.
TEST_F(ModelSetup, ARefusedModelNameRunsNothing) {
    put_fake_program("success\n", 0);
    for (const char* bad : {"--help", "llava 7b"}) {
        Status s = pull_model(p_, bad);
        ASSERT_FALSE(s);
        EXPECT_NE(s.error().find("model name"), std::string::npos) << s.error();
    }
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(argv_log(), "");
    EXPECT_EQ(server_.count("/api/tags"), 0u);
}

// `p_` has no program, so after the server wait the pull fails to run it.
TEST_F(ModelSetup, TheServerWaitEndsOnAnyAnswerAndGivesUpAfterThirtyTries) {
    // Status 500 is an answer: one request, no pause. Without the program the pull then fails.
    server_.set_tags({500, "oops"});
    Status s = pull_model(p_, "llava:7b");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().rfind("Could not run ollama: program not found", 0), 0u) << s.error();
    EXPECT_EQ(server_.count("/api/tags"), 1u);
    EXPECT_EQ(sleeps_, 0);

    // A closed port never answers, so the wait makes its thirty tries, each followed by a counted
    // pause, before the pull goes on and fails.
    p_.server_base = closed_port_base();
    sleeps_ = 0;
    s = pull_model(p_, "llava:7b");
    ASSERT_FALSE(s);
    EXPECT_EQ(sleeps_, 30);
    EXPECT_NE(s.error().find("program not found"), std::string::npos);
}

// A 500 reads as not running with no models, unlike in the pull's wait. A 200 whose body is not
// JSON, or whose "models" is not an array, reads as running with no models.
TEST_F(ModelSetup, CheckTellsWhetherTheServerAnswersWithASuccess) {
    struct Case {
        CannedReply reply;
        std::string expected;
    };
    const Case cases[] = {
        {{200, R"({"models":[{"name":"llava:7b"},{"size":3},{"name":"phi4-mini"}]})"},
         R"({"models":["llava:7b","phi4-mini"],"running":true})"},
        {{500, R"({"models":[{"name":"llava:7b"}]})"}, R"({"models":[],"running":false})"},
        {{200, "not json"}, R"({"models":[],"running":true})"},
        {{200, R"({"models":"none"})"}, R"({"models":[],"running":true})"},
    };
    for (const auto& c : cases) {
        server_.set_tags(c.reply);
        EXPECT_EQ(ollama_status_json(check_model_server(server_.base(), 2s)), c.expected) << c.reply.body;
    }
    EXPECT_EQ(ollama_status_json(check_model_server(closed_port_base(), 2s)), R"({"models":[],"running":false})");
}

// The command rows take the server, the archive and the runner from the Desktop they are
// handed, never from the build or another Desktop.
TEST_F(ModelSetup, TheCommandsUseTheirDesktopsServerArchiveAndRunner) {
    auto runner = std::make_shared<FakeProgramRunner>();
    core::Desktop desktop;
    desktop.platform.programs = runner;
    desktop.model_server_base = server_.base();
    desktop.server_archive_url = server_.base() + "/download/ollama-linux.tgz";
    desktop.server_archive_sha256 = "ab12";
    // default_setup_platform copies the server base, archive address, digest and runner from this
    // Desktop.
    const SetupPlatform p = default_setup_platform(desktop, nullptr);
    EXPECT_EQ(p.server_base, server_.base());
    EXPECT_EQ(p.installer.url, desktop.server_archive_url);
    EXPECT_EQ(p.installer.sha256_hex, "ab12");
    EXPECT_EQ(p.runner, runner);
    // A default Desktop has no archive set, so installing from it cannot download.
    EXPECT_EQ(default_setup_platform(core::Desktop{}, nullptr).installer.set(), false);

    core::AppState state;
    Runtime runtime;
    core::CallEnv env{state, desktop, runtime, nullptr};
    server_.set_tags({200, R"({"models":[{"name":"phi4-mini"}]})"});
    auto status = check_ollama(env);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(*status, R"({"models":["phi4-mini"],"running":true})");
    EXPECT_EQ(server_.count("/api/tags"), 1u);
    core::Desktop elsewhere;
    elsewhere.model_server_base = closed_port_base();
    core::CallEnv env_elsewhere{state, elsewhere, runtime, nullptr};
    // The other Desktop points at a closed port; the count staying at 1 shows its check never
    // reached this server.
    EXPECT_EQ(*check_ollama(env_elsewhere), R"({"models":[],"running":false})");
    EXPECT_EQ(server_.count("/api/tags"), 1u);
}

TEST_F(ModelSetup, InstallWithTheProgramThereSendsOneEventAndDownloadsNothing) {
    // The archive is served but must not be fetched: the program is already there.
    serve_archive(make_tar_gz({file("ollama", "#!/bin/sh\n", 0755)}));
    put_fake_program("", 0);
    ASSERT_TRUE(install_model_server(p_));
    EXPECT_EQ(events(), std::vector<std::string>{ev("done", "Ollama already installed", 100)});

    // Not at our place but on the user's PATH; a file there that cannot be run does not count.
    fs::remove_all(program_dir());
    fs::create_directories(root_ / "bin" / "ollama-dir");
    ASSERT_TRUE(write_file_atomic(root_ / "bin/ollama", "#!/bin/sh\n"));
    // Without execute permission the file on PATH does not count as the program.
    fs::permissions(root_ / "bin/ollama", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(find_server_program(p_.program_path, (root_ / "bin").string()), std::nullopt);
    fs::permissions(root_ / "bin/ollama", fs::perms::owner_all);
    // A relative entry and a missing folder are passed over, and the search finds the program in
    // bin.
    p_.search_path = "relative:" + (root_ / "nothing").string() + ":" + (root_ / "bin").string();
    EXPECT_EQ(find_server_program(p_.program_path, p_.search_path), root_ / "bin/ollama");
    events_.clear();
    ASSERT_TRUE(install_model_server(p_));
    EXPECT_EQ(events(), std::vector<std::string>{ev("done", "Ollama already installed", 100)});
    EXPECT_EQ(server_.count("/download/ollama-linux.tgz"), 0u);
}

TEST_F(ModelSetup, InstallWithNoArchiveSetAnswersProgramNotFound) {
    // `p_` has no archive set, so the install cannot start and sends no event.
    Status s = install_model_server(p_);
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find("program not found"), std::string::npos) << s.error();
    EXPECT_NE(s.error().find("Linux"), std::string::npos) << s.error();
    EXPECT_TRUE(events().empty());
}

TEST_F(ModelSetup, InstallUnpacksThePinnedArchiveIntoTheProgramFolder) {
    // The archive holds a set-id program, a file anyone may write, a symbolic link and a hard link
    // to check how modes and links are unpacked.
    serve_archive(make_tar_gz({
        file("ollama", "#!/bin/sh\necho fake\n", 04755),
        file("lib/libpv.so.1", "ELF", 0666),
        symlink("lib/libpv.so", "libpv.so.1"),
        hardlink("lib/libpv-again.so", "lib/libpv.so.1"),
    }));
    ASSERT_TRUE(install_model_server(p_));
    const std::vector<std::string> expected = {ev("downloading", "Downloading Ollama\u2026", 10),
                                               ev("installing", "Installing Ollama\u2026", 50),
                                               ev("done", "Ollama installed!", 100)};
    EXPECT_EQ(events(), expected);
    struct stat st{};
    ASSERT_EQ(::stat(p_.program_path.c_str(), &st), 0);
    // The set-id bit from 04755 is gone, leaving 0755.
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "no set-id bit";
    EXPECT_EQ(read_file(program_dir() / "lib/libpv.so").value_or(""), "ELF");
    EXPECT_EQ(read_file(program_dir() / "lib/libpv-again.so").value_or(""), "ELF");
    ASSERT_EQ(::stat((program_dir() / "lib/libpv.so.1").c_str(), &st), 0);
    // The 0666 in the archive is unpacked as 0644.
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "others may not write";
    EXPECT_FALSE(archive_left_behind());
    // The program was found right after unpacking, so no wait was needed.
    EXPECT_EQ(sleeps_, 0);
}

TEST_F(ModelSetup, AnArchiveWithTheWrongSha256IsNeitherUnpackedNorRun) {
    // Sixty-four hex digits of the right length that do not match the bytes.
    serve_archive(make_tar_gz({file("ollama", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n", 0755)}), false,
                  std::string(64, 'a'));
    Status s = install_model_server(p_);
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find("SHA-256"), std::string::npos) << s.error();
    EXPECT_TRUE(program_dir_empty());
    EXPECT_FALSE(archive_left_behind());
    const std::vector<std::string> expected = {ev("downloading", "Downloading Ollama\u2026", 10),
                                               ev("installing", "Installing Ollama\u2026", 50)};
    // The events stop at "installing": the digest is checked after the download, and the archive
    // is refused before anything is unpacked.
    EXPECT_EQ(events(), expected);
}

TEST_F(ModelSetup, MembersThatCouldLeaveTheFolderAreRefusedBeforeAnythingIsWritten) {
    const Member prog = file("ollama", "#!/bin/sh\n", 0755);
    // Each archive pairs a valid program with one member that leaves the folder by "..", an
    // absolute path, a link target outside, or a hard link outside, or is a FIFO.
    const std::vector<Member> bad[] = {
        {prog, file("../evil", "x")},
        {prog, file("lib/../../evil", "x")},
        {prog, file("/tmp/pv-evil-absolute", "x")},
        {prog, symlink("lib/up", "../../evil")},
        {prog, symlink("lib/sub/up", "../x")},
        {prog, symlink("etc", "/etc")},
        {prog, hardlink("hard", "../evil")},
        {prog, fifo("pipe")},
    };
    for (const auto& members : bad) {
        events_.clear();
        serve_archive(make_tar_gz(members));
        // The whole archive is refused up front, so even the valid program must not be written.
        Status s = install_model_server(p_);
        ASSERT_FALSE(s) << members[1].name;
        EXPECT_NE(s.error().find("nothing was unpacked"), std::string::npos) << s.error();
        EXPECT_TRUE(program_dir_empty()) << members[1].name;
        EXPECT_FALSE(fs::exists(root_ / "share/Programs/evil"));
        EXPECT_FALSE(fs::exists(root_ / "share/evil"));
        EXPECT_FALSE(archive_left_behind());
    }
    // The absolute member would have landed outside the test folder; it must not exist there
    // either.
    EXPECT_FALSE(fs::exists("/tmp/pv-evil-absolute"));
}

TEST_F(ModelSetup, AnInterruptedDownloadSaysDecoding) {
    std::string big(256 * 1024, 'z');
    // 256 KiB that is not an archive, served cut to half its announced length.
    serve_archive(big, true);
    Status s = install_model_server(p_);
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find("decoding"), std::string::npos) << s.error();
    // The failure comes during the download, so only the "downloading" event was sent.
    EXPECT_EQ(events(), std::vector<std::string>{ev("downloading", "Downloading Ollama\u2026", 10)});
    EXPECT_FALSE(archive_left_behind());
}

TEST_F(ModelSetup, AnArchiveWithoutTheProgramIsNotAnInstallation) {
    // The archive unpacks, but no program can be found in it afterwards.
    serve_archive(make_tar_gz({file("README", "nothing to run")}));
    Status s = install_model_server(p_);
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find("program not found"), std::string::npos) << s.error();
    // After unpacking, the install waited for a server that never came, making thirty tries before
    // it failed.
    EXPECT_EQ(sleeps_, 30);
    for (const auto& e : events()) EXPECT_EQ(e.find("\"done\""), std::string::npos) << e;
}

// Only processes running our program file are ended; another program is left alone.
TEST(ProgramRunner, EndsOnlyInstancesOfTheGivenProgram) {
    char tmpl[] = "/tmp/pv-runner-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;
    fs::path ours = dir / "ollama";
    // A copy of sleep under another name, so it and /bin/sleep are the same program stored at two
    // paths.
    fs::copy_file("/bin/sleep", ours);
    auto spawn = [](const fs::path& program) {
        pid_t pid = 0;
        std::string p = program.string(), arg = "30";
        char* argv[] = {p.data(), arg.data(), nullptr};
        EXPECT_EQ(posix_spawn(&pid, p.c_str(), nullptr, nullptr, argv, environ), 0);
        return pid;
    };
    pid_t mine = spawn(ours);
    pid_t other = spawn("/bin/sleep");
    // The child's executable shows once it has run its exec.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // Until its exec has run, the child's /proc exe link still names the test binary, so ending by
    // path could miss it.
    while (fs::read_symlink("/proc/" + std::to_string(mine) + "/exe") != ours &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    platform::linux_impl::PosixProgramRunner runner;
    EXPECT_EQ(runner.end_instances_of(ours), 1);
    int status = 0;
    ASSERT_EQ(waitpid(mine, &status, 0), mine);
    // The child ended by a signal, as the ending sends one.
    EXPECT_TRUE(WIFSIGNALED(status));
    // WNOHANG gives 0 while the other child still runs.
    EXPECT_EQ(waitpid(other, &status, WNOHANG), 0) << "the other program still runs";
    kill(other, SIGKILL);
    waitpid(other, &status, 0);
    // No process runs that path, so nothing is ended and the count is 0.
    EXPECT_EQ(runner.end_instances_of(dir / "absent"), 0);
    fs::remove_all(dir);
}

// While one run's pipes are open, a child started detached must not inherit their write ends.
// Otherwise the run would wait for end-of-file until that child ends about 4 s later, past the 3 s
// checked below.
TEST(ProgramRunner, AChildStartedMeanwhileHoldsNoPipeOfARunningProgram) {
    platform::linux_impl::PosixProgramRunner runner;
    std::string out;
    auto start = std::chrono::steady_clock::now();
    std::thread run([&] {
        auto r = runner.run("/bin/sh", {"-c", "echo a; sleep 0.5"}, [&](std::string_view c) { out += c; }, nullptr);
        EXPECT_TRUE(r && r->success());
    });
    // While that run's pipes are open, a long-lived child is started (as "serve" is beside a pull).
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(runner.start_detached("/bin/sleep", {"4"}));
    run.join();
    EXPECT_EQ(out, "a\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "the run waited for the other child";

    // A missing program is an error whose text starts with "program not found", not a result with
    // an exit code.
    auto missing = runner.run("/nonexistent/pv/ollama", {}, {}, nullptr);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("program not found", 0), 0u) << missing.error();
    // A program that runs and exits 7 is a result, not an error: exited is set and the code is 7.
    auto failed = runner.run("/bin/sh", {"-c", "echo oops >&2; exit 7"}, {}, nullptr);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->exited);
    EXPECT_EQ(failed->code, 7);
}

}  // namespace
}  // namespace pv::test
