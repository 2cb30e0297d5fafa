// The clipboard's whole content read and put back on a private X server, judged by what other
// clients (xclip) get from it: pictures served by xclip and by a GTK program, several forms at
// once with their own types, large ones in increments, no owner, and owners that go wrong.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "common/files.hpp"
#include "desktop/processes.hpp"
#include "desktop_rig.hpp"
#include "platform/linux/clipboard_xclip.hpp"
#include "recording/temp_dir.hpp"

#include <X11/Xlib.h>
#undef Status

namespace pv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ClipboardContent;
using platform::ClipboardForm;
namespace li = platform::linux_impl;

// Bytes that start like a PNG and go on long past what one X request carries, NULs included.
std::string picture_bytes(std::size_t size) {
    std::string s("\x89PNG\r\n\x1a\n", 8);
    std::uint32_t x = 12345;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        s.push_back(static_cast<char>(x >> 24));
    }
    return s;
}

std::set<std::string> lines_of(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.insert(l);
    return out;
}

std::set<std::string> targets_of(const ClipboardContent& c) {
    std::set<std::string> out;
    for (const auto& f : c.forms) out.insert(f.target);
    return out;
}

PrivateXServer* g_server = nullptr;

class ClipboardDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_server = new PrivateXServer(320, 240, false);
        // The clipboard opens the display named here.
        if (!g_server->display().empty()) setenv("DISPLAY", g_server->display().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete g_server;
        g_server = nullptr;
    }
    void SetUp() override { PV_REQUIRE_RIG(!g_server->display().empty(), "Xvfb"); }
    void TearDown() override {
        // The next test starts from a clipboard without an owner.
        li::XclipClipboard().put_back({});
    }

    std::map<std::string, std::string> env() const { return {{"DISPLAY", g_server->display()}}; }

    // xclip serving the file as `target`; it stays behind until another owner takes over.
    void serve_with_xclip(const std::string& data, const std::string& target) {
        fs::path file = dir_.path() / "served";
        ASSERT_TRUE(write_file_atomic(file, data).ok());
        ASSERT_EQ(run_tool({"xclip", "-selection", "clipboard", "-t", target, "-i", file.string()}, env()), 0);
    }

    // What another client asking for `target` gets; none when it is refused.
    std::optional<std::string> ask(const std::string& target) {
        fs::path out = dir_.path() / "asked";
        std::error_code ec;
        fs::remove(out, ec);
        int rc = run_tool({"sh", "-c", "exec xclip -selection clipboard -t \"$0\" -o > \"$1\" 2>/dev/null", target,
                           out.string()},
                          env(), 10s);
        if (rc != 0) return std::nullopt;
        return read_file(out);
    }

    // The content once an owner that is still coming up gives some.
    Result<ClipboardContent> content_when_owned(li::XclipClipboard& board) {
        Result<ClipboardContent> got = Error{"never read"};
        wait_until([&] { return (got = board.content()).ok() && !got->forms.empty(); }, 5s);
        return got;
    }

    TempDir dir_;
};

TEST_F(ClipboardDesktop, APictureFromXclipComesBackByteForByteAndNotAsText) {
    const std::string png = picture_bytes(700 * 1024);
    serve_with_xclip(png, "image/png");
    li::XclipClipboard board;
    auto before = content_when_owned(board);
    ASSERT_TRUE(before.ok()) << before.error();
    ASSERT_EQ(targets_of(*before), std::set<std::string>{"image/png"});
    EXPECT_TRUE(before->forms[0].data == png) << "read " << before->forms[0].data.size() << " bytes";

    ASSERT_TRUE(board.set_text("typed").ok());
    ASSERT_EQ(ask("UTF8_STRING"), std::optional<std::string>("typed"));
    auto put = board.put_back(*before);
    ASSERT_TRUE(put.ok()) << put.error();

    auto after = ask("image/png");
    ASSERT_TRUE(after) << "the picture is not offered after the put-back";
    EXPECT_TRUE(*after == png) << "got " << after->size() << " bytes";
    auto targets = ask("TARGETS");
    ASSERT_TRUE(targets);
    EXPECT_EQ(lines_of(*targets), (std::set<std::string>{"TARGETS", "TIMESTAMP", "image/png"}));
    EXPECT_EQ(ask("UTF8_STRING"), std::nullopt) << "a text where a picture was";
    EXPECT_EQ(ask("STRING"), std::nullopt);
    // Read back from ourselves, the same again.
    auto again = board.content();
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_TRUE(*again == *before);
}

// GTK offers its picture in every format it can write, converting on request.
TEST_F(ClipboardDesktop, APictureFromAGtkProgramComesBackInEveryFormItWasOffered) {
    auto app_env = env();
    app_env["NO_AT_BRIDGE"] = "1";
    fs::path log = dir_.path() / "picture.log";
    BackgroundChild app({PV_CLIPBOARD_PICTURE_APP, "300", "200"}, app_env, log);
    ASSERT_TRUE(wait_until([&] { return read_file(log).value_or("").find("ready") != std::string::npos; }, 10s))
        << "the picture program did not come up";
    li::XclipClipboard board;
    auto before = content_when_owned(board);
    ASSERT_TRUE(before.ok()) << before.error();
    auto targets = targets_of(*before);
    EXPECT_TRUE(targets.count("image/png")) << "no PNG among " << targets.size() << " forms";
    for (const char* text : {"UTF8_STRING", "STRING", "TEXT", "text/plain"}) EXPECT_FALSE(targets.count(text)) << text;
    for (const auto& f : before->forms) EXPECT_FALSE(f.data.empty()) << f.target;

    ASSERT_TRUE(board.set_text("typed").ok());
    auto put = board.put_back(*before);
    ASSERT_TRUE(put.ok()) << put.error();
    for (const auto& f : before->forms) {
        auto got = ask(f.target);
        ASSERT_TRUE(got) << f.target << " is not offered after the put-back";
        EXPECT_TRUE(*got == f.data) << f.target << ": " << got->size() << " bytes, " << f.data.size() << " kept";
    }
    EXPECT_EQ(ask("UTF8_STRING"), std::nullopt) << "a text where a picture was";
}

// Types and item sizes survive as the owner gave them; a second put-back replaces the first.
TEST_F(ClipboardDesktop, FormsComeBackWithTheirOwnTypesAndItemSizes) {
    std::string numbers(2 * sizeof(long), '\0');
    const long values[] = {1, 70000};
    std::copy_n(reinterpret_cast<const char*>(values), sizeof values, numbers.data());
    const ClipboardContent rich{{{"text/html", "text/html", 8, "<b>mine</b>"},
                                 {"UTF8_STRING", "UTF8_STRING", 8, "mine \xC3\xA9"},
                                 {"TEXT", "UTF8_STRING", 8, "mine \xC3\xA9"},
                                 {"application/x-pv-numbers", "INTEGER", 32, numbers},
                                 {"application/x-pv-nothing", "application/x-pv-nothing", 8, ""},
                                 {"image/png", "image/png", 8, picture_bytes(600 * 1024)}}};
    li::XclipClipboard board;
    ASSERT_TRUE(board.put_back({{{"UTF8_STRING", "UTF8_STRING", 8, "first"}}}).ok());
    auto put = board.put_back(rich);
    ASSERT_TRUE(put.ok()) << put.error();
    auto got = board.content();
    ASSERT_TRUE(got.ok()) << got.error();
    ASSERT_EQ(got->forms.size(), rich.forms.size());
    for (std::size_t i = 0; i < rich.forms.size(); ++i) {
        const ClipboardForm &want = rich.forms[i], &have = got->forms[i];
        EXPECT_EQ(have.target, want.target);
        EXPECT_EQ(have.type, want.type) << want.target;
        EXPECT_EQ(have.format, want.format) << want.target;
        EXPECT_TRUE(have.data == want.data) << want.target << ": " << have.data.size() << " bytes";
    }
    EXPECT_EQ(ask("UTF8_STRING"), std::optional<std::string>("mine \xC3\xA9"));
    // Another owner takes over: it is served, not us.
    ASSERT_TRUE(board.set_text("theirs").ok());
    EXPECT_EQ(ask("UTF8_STRING"), std::optional<std::string>("theirs"));
    auto targets = ask("TARGETS");
    ASSERT_TRUE(targets);
    EXPECT_FALSE(lines_of(*targets).count("text/html")) << *targets;
}

TEST_F(ClipboardDesktop, AClipboardThatHadNoOwnerHasNoneAgain) {
    li::XclipClipboard board;
    auto empty = board.content();
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_TRUE(empty->forms.empty());
    ASSERT_TRUE(board.set_text("a password").ok());
    ASSERT_TRUE(board.put_back(*empty).ok());
    EXPECT_EQ(ask("UTF8_STRING"), std::nullopt) << "the typed text stayed";
    auto now = board.content();
    ASSERT_TRUE(now.ok()) << now.error();
    EXPECT_TRUE(now->forms.empty());
}

// A part of the content is no content: too much of it, or an owner that never answers.
TEST_F(ClipboardDesktop, ContentThatCannotBeReadWholeIsAnError) {
    serve_with_xclip(picture_bytes(700 * 1024), "image/png");
    {
        li::XclipClipboard whole;
        ASSERT_TRUE(content_when_owned(whole).ok());
        li::XclipClipboard bounded(5s, 100000);
        auto got = bounded.content();
        ASSERT_FALSE(got.ok());
        EXPECT_NE(got.error().find("more than 100000 bytes"), std::string::npos) << got.error();
    }
    // An owner that takes the clipboard and then answers nothing.
    Display* dpy = XOpenDisplay(g_server->display().c_str());
    ASSERT_TRUE(dpy);
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy, XInternAtom(dpy, "CLIPBOARD", False), w, CurrentTime);
    XSync(dpy, False);
    li::XclipClipboard board(500ms, li::XclipClipboard::kContentLimit, 500ms);
    auto start = std::chrono::steady_clock::now();
    auto got = board.content();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error().find("did not answer in time"), std::string::npos) << got.error();
    XCloseDisplay(dpy);
}

}  // namespace
}  // namespace pv::test
