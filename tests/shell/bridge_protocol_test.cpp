/*
 * Checks the page bridge's logic without a web view. route_message sorts a message by key, window,
 * page address and command into the core dispatcher, the plugin path or a refusal with its error
 * text. The tests also cover how page messages are parsed and replies are built, and that the
 * injected script carries the key as a quoted literal. They check that invoke keys are fresh
 * 20-character strings over an 85-character alphabet, and which navigations are allowed, ignored
 * or sent to the browser.
 */
#include <gtest/gtest.h>

#include "common/json.hpp"
#include "context/permissions.hpp"
#include "shell/logic/bridge_protocol.hpp"
#include "shell/logic/invoke_key.hpp"

namespace pv::test {
namespace {

using shell::bridge_script;
using shell::BridgeMessage;
using shell::judge_navigation;
using shell::kRefusedText;
using shell::NavigationVerdict;
using shell::new_invoke_key;
using shell::parse_bridge_message;
using shell::reply_err;
using shell::reply_ok;
using shell::Route;

// Plugin commands that routing treats as built. A command that is granted but outside this set is
// refused as not found, as the fs.write_file case shows. The std::less<> comparator allows lookups
// without building a std::string.
const std::set<std::string, std::less<>> kImplemented = {"event.listen", "event.unlisten", "updater.check",
                                                         "updater.download", "window.start_dragging"};

TEST(Bridge, RoutingTable) {
    // Twenty characters, the length new_invoke_key produces. The refusal cases vary it by one
    // character, by truncation and by leaving it empty.
    const std::string key = "0123456789abcdefghij";
    auto perms = context::default_permissions();
    struct Case {
        const char* name;
        std::string msg_key;
        const char* window;
        const char* uri;
        const char* cmd;
        Route route;
        std::string error;
    };
    // The cases show the order of checks. A missing, shortened or wrong key, or a page outside the
    // application's own scheme and host, is refused with the shared refusal text before the
    // command is looked at. Plain names go to the core even when misspelled, which leaves "not
    // found" to the dispatcher. Names starting with "shell:" first need a grant for the window,
    // which is why shell:nope gets "not allowed", and then membership of kImplemented.
    const Case cases[] = {
        {"own command from main", key, "main", "parvolin://localhost/index.html", "get_processing_status", Route::Core, ""},
        {"own command from recorder", key, "recorder", "parvolin://localhost/recorder.html?start=5", "get_frame",
         Route::Core, ""},
        {"unknown own name still goes to the dispatcher", key, "main", "parvolin://localhost/index.html", "get_Frame",
         Route::Core, ""},
        {"no key", "", "main", "parvolin://localhost/index.html", "get_processing_status", Route::Refused, kRefusedText},
        {"wrong key", "0123456789abcdefghiJ", "main", "parvolin://localhost/index.html", "get_processing_status",
         Route::Refused, kRefusedText},
        {"key prefix", key.substr(0, 10), "main", "parvolin://localhost/index.html", "load_config", Route::Refused,
         kRefusedText},
        {"foreign page", key, "main", "https://example.invalid/", "load_config", Route::Refused, kRefusedText},
        {"look-alike host", key, "main", "parvolin://localhost.evil/x", "load_config", Route::Refused, kRefusedText},
        {"file page", key, "main", "file:///tmp/x.html", "shell:event.listen", Route::Refused, kRefusedText},
        {"main checks for updates", key, "main", "parvolin://localhost/index.html", "shell:updater.check", Route::Plugin,
         ""},
        {"main listens", key, "main", "parvolin://localhost/index.html", "shell:event.listen", Route::Plugin, ""},
        {"recorder drags", key, "recorder", "parvolin://localhost/recorder.html", "shell:window.start_dragging",
         Route::Plugin, ""},
        {"recorder may not update", key, "recorder", "parvolin://localhost/recorder.html", "shell:updater.check",
         Route::Refused, "Command shell:updater.check is not allowed in window \"recorder\""},
        {"recorder may not listen", key, "recorder", "parvolin://localhost/recorder.html", "shell:event.listen",
         Route::Refused, "Command shell:event.listen is not allowed in window \"recorder\""},
        {"main may not drag", key, "main", "parvolin://localhost/index.html", "shell:window.start_dragging",
         Route::Refused, "Command shell:window.start_dragging is not allowed in window \"main\""},
        {"granted but not built", key, "main", "parvolin://localhost/index.html", "shell:fs.write_file", Route::Refused,
         "Command shell:fs.write_file not found"},
        {"unknown plugin command", key, "main", "parvolin://localhost/index.html", "shell:nope", Route::Refused,
         "Command shell:nope is not allowed in window \"main\""},
    };
    for (const auto& c : cases) {
        // Arguments are an empty object and the bytes flag is false, so only the key, window,
        // address and command can decide the route.
        BridgeMessage m{c.msg_key, c.cmd, json::Value::object(), false};
        auto d = route_message(m, key, c.window, c.uri, perms, kImplemented);
        EXPECT_EQ(d.route, c.route) << c.name;
        EXPECT_EQ(d.error, c.error) << c.name;
    }
}

TEST(Bridge, MessagesAndReplies) {
    // A well-formed message keeps its args. Further checks show that a missing args becomes an
    // empty object, that bytes is read as a flag, and that a message without cmd, or one that is
    // not a JSON object, gives nothing.
    auto m = parse_bridge_message(R"({"key":"k","cmd":"get_frame","args":{"frameIndex":1}})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cmd, "get_frame");
    EXPECT_FALSE(m->bytes);
    ASSERT_NE(m->args.find("frameIndex"), nullptr);
    auto bytes = parse_bridge_message(R"({"key":"k","cmd":"import_patterns","bytes":true})");
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->bytes);
    auto no_args = parse_bridge_message(R"({"key":"k","cmd":"load_config"})");
    ASSERT_TRUE(no_args);
    EXPECT_TRUE(no_args->args.is_object());
    EXPECT_FALSE(parse_bridge_message(R"({"key":"k"})"));
    EXPECT_FALSE(parse_bridge_message("[1]"));
    // reply_ok places its text under "ok" as raw JSON. reply_err escapes its text into a JSON
    // string under "err", as the embedded quote shows.
    EXPECT_EQ(reply_ok("null"), R"({"ok":null})");
    EXPECT_EQ(reply_err("Command x\" not found"), R"({"err":"Command x\" not found"})");
}

// A page message is read before its key is checked: arguments nested to the reader's bound are
// taken, and far deeper than a call stack could recurse they are refused without a crash.
TEST(Bridge, DeeplyNestedArgumentsAreReadToTheBound) {
    // Builds args as depth nested empty arrays inside the outer object, which adds one level. The
    // accepted case therefore holds kMaxNesting levels in all, and the refused case holds one
    // more.
    auto message = [](std::size_t depth) {
        return parse_bridge_message("{\"key\":\"wrong\",\"cmd\":\"x\",\"args\":" + std::string(depth, '[') +
                                    std::string(depth, ']') + "}");
    };
    auto m = message(json::kMaxNesting - 1);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->args.is_array());
    EXPECT_FALSE(message(json::kMaxNesting));
    // Two hundred thousand levels is far past any recursion the stack could hold. The test passes
    // only if the reader stops at its bound and returns nothing.
    EXPECT_FALSE(message(200000));
}

TEST(Bridge, ScriptCarriesTheKeyAsAStringLiteral) {
    // A key with a quote and a backslash. The script must hold both escaped inside a double-quoted
    // literal so the key's characters cannot end the literal early.
    std::string key = "ab\"c\\</script>";
    auto script = bridge_script(key);
    EXPECT_NE(script.find(R"("ab\"c\\</script>")"), std::string::npos);
    EXPECT_NE(script.find("window.webkit.messageHandlers.pv"), std::string::npos);
    EXPECT_NE(script.find("__PV_SHELL__"), std::string::npos);
}

TEST(InvokeKey, TwentyZ85CharactersFreshEachTime) {
    // Ten digits, 52 letters and 23 symbols, 85 characters in all. Each key must use only these,
    // be 20 long, and differ from the next call's key.
    const std::string alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    auto a = new_invoke_key(), b = new_invoke_key();
    EXPECT_EQ(a.size(), 20u);
    EXPECT_EQ(a.find_first_not_of(alphabet), std::string::npos);
    EXPECT_NE(a, b);
}

TEST(Navigation, OnlyOurPagesInsideAndOnlyHttpsOutside) {
    struct Case {
        const char* uri;
        bool new_context;
        NavigationVerdict verdict;
    };
    // Inside a view, only pages on the application's own scheme and host load. A request for a new
    // view opens in the browser only for https with a host, and even the application's own page is
    // ignored there.
    const Case cases[] = {
        {"parvolin://localhost/index.html", false, NavigationVerdict::Allow},
        {"parvolin://localhost/recorder.html?start=1", false, NavigationVerdict::Allow},
        {"file:///home/u/dropped.html", false, NavigationVerdict::Ignore},
        {"https://example.invalid/", false, NavigationVerdict::Ignore},
        {"parvolin://other/index.html", false, NavigationVerdict::Ignore},
        {"about:blank", false, NavigationVerdict::Ignore},
        {"https://example.invalid/keys", true, NavigationVerdict::OpenInBrowser},
        {"http://example.invalid/", true, NavigationVerdict::Ignore},
        {"javascript:alert(1)", true, NavigationVerdict::Ignore},
        {"file:///etc/passwd", true, NavigationVerdict::Ignore},
        {"https://", true, NavigationVerdict::Ignore},
        {"parvolin://localhost/index.html", true, NavigationVerdict::Ignore},
    };
    for (const auto& c : cases) EXPECT_EQ(judge_navigation(c.uri, c.new_context), c.verdict) << c.uri;
}

}  // namespace
}  // namespace pv::test
