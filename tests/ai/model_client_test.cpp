/*
 * Tests the model client against a loopback HTTP server that each ModelClient fixture starts on a
 * port of its own. The tests cover choosing vision and text models from installed names, the
 * click-advice prompt, reading /api/tags and /api/generate replies, time and size bounds, and
 * refusing bases that are not plain loopback http. Each test first sets canned replies with
 * set_tags or set_generate, then calls the client through `at_`. Afterwards it reads back seen()
 * to check the method, path, content type and body that actually went out.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "ai/http_client.hpp"
#include "ai/model_choice.hpp"
#include "ai/model_client.hpp"
#include "ai/model_server_stand_in.hpp"
#include "common/files.hpp"

namespace pv::test {
namespace {

using ai::choose_text_model;
using ai::choose_vision_model;
using ai::click_advice_prompt;
using ai::http_get;
using ai::kDescribeScreenPrompt;
using ai::kMaxReplyBytes;
using ai::loopback_model_server;
using ai::ModelServer;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Names = std::optional<std::vector<std::string>>;

// Each case gives the installed names, or none when the list could not be fetched, with the
// expected picks. The vision pick is the matching table entry rather than the installed name. The
// text pick falls back to the first installed name when no text entry matches.
TEST(ModelChoice, PicksTheTableEntryInTableOrderCaseSensitively) {
    struct Case {
        Names installed;
        std::optional<std::string> vision;
        std::optional<std::string> text;
    };
    // For {"mistral:7b", "llava:13b", "moondream"} the vision pick is "moondream" although llava
    // comes first in the list, so the table ranks moondream ahead. "LLaVA:7b" matches no vision
    // entry because matching is case-sensitive, yet it is the text pick as the first name.
    const Case cases[] = {
        {{{"llava:7b", "llama3.3:8b"}}, "llava:7b", "llama3.3:8b"},
        // The table entry, not the installed name; no text entry: the first installed name.
        {{{"moondream:latest"}}, "moondream", "moondream:latest"},
        {{{"qwen3.5:0.8b"}}, std::nullopt, "qwen"},
        {{{"LLaVA:7b"}}, std::nullopt, "LLaVA:7b"},
        // Table order decides, not list order.
        {{{"mistral:7b", "llava:13b", "moondream"}}, "moondream", "mistral"},
        {{{"llama3.3:70b"}}, std::nullopt, "llama3.3"},
        {Names{std::vector<std::string>{}}, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The installed names joined by spaces label a failing case in the test output.
        std::string names;
        if (c.installed)
            for (const auto& n : *c.installed) names += n + " ";
        EXPECT_EQ(choose_vision_model(c.installed), c.vision) << names;
        EXPECT_EQ(choose_text_model(c.installed), c.text) << names;
    }
}

TEST(ModelChoice, ClickAdvicePromptLineByLine) {
    // Splitting on line feeds and comparing whole lines pins both the wording and the order; the
    // check of back() below shows the lines are joined with "\n" only between them.
    std::string prompt = click_advice_prompt("Writing", "Notepad", "A text area", "File");
    std::vector<std::string> lines;
    std::stringstream in(prompt);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::vector<std::string> expected = {
        "You are controlling a computer to automate a task.",
        "Task goal: Writing",
        "Current app: Notepad",
        "What is visible on screen: A text area",
        "I need to click: 'File'",
        "Is this element visible? If yes, describe exactly where it is (top-left, center, etc).",
        "Reply in one short sentence only.",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_NE(prompt.back(), '\n');
    // Texts go in as they are, placeholders in them included.
    EXPECT_NE(click_advice_prompt("{label}", "{app}", "", "x").find("Task goal: {label}\nCurrent app: {app}\n"),
              std::string::npos);
    // Pins the length of the describe-screen prompt, so any change to its wording shows here as
    // well as in the request body checked further down.
    EXPECT_EQ(std::string(kDescribeScreenPrompt).size(), 139u);
}

// `at_` is declared after `server_`, and members are built in declaration order, so server_.base()
// already has its port when `at_` is made.
class ModelClient : public ::testing::Test {
protected:
    // A four-byte picture file (a JPEG's first bytes) in a fresh temporary file; empty on failure.
    static fs::path small_frame() {
        char tmpl[] = "/tmp/pv-frame-XXXXXX";
        // mkstemp creates the file under a unique name in place of the XXXXXX. The descriptor is
        // closed at once because the bytes are written by path.
        int fd = mkstemp(tmpl);
        if (fd < 0) return {};
        ::close(fd);
        if (!write_file_atomic(tmpl, std::string("\xff\xd8\x61\x62", 4))) return {};
        return tmpl;
    }
    StandInModelServer server_;
    const ModelServer at_{server_.base()};
};

// Entries whose "name" is missing or not a string are skipped. A "models" that is not an array, or
// a body that is not JSON, gives none rather than an empty list.
TEST_F(ModelClient, TagsRepliesGiveTheNamesOrNone) {
    struct Case {
        CannedReply reply;
        Names expected;
    };
    const Case cases[] = {
        {{200, R"({"models":[{"name":"llava:7b","size":1},{"model":"x"},{"name":42},{"name":"llama3.3:8b"}]})"},
         Names{{"llava:7b", "llama3.3:8b"}}},
        {{200, R"({"models":[]})"}, Names{std::vector<std::string>{}}},
        // The status is not looked at.
        {{500, R"({"models":[{"name":"moondream:latest"}]})"}, Names{{"moondream:latest"}}},
        {{200, R"({"error":"busy"})"}, std::nullopt},
        {{200, R"({"models":{"name":"x"}})"}, std::nullopt},
        {{200, "<html>not json</html>"}, std::nullopt},
        {{200, ""}, std::nullopt},
    };
    for (const auto& c : cases) {
        server_.set_tags(c.reply);
        EXPECT_EQ(list_ollama_models(at_), c.expected) << c.reply.body;
    }
    // The find_ helpers also read /api/tags, as the GET recorded last shows.
    server_.set_tags({200, R"({"models":[{"name":"llava:7b"},{"name":"llama3.3:8b"}]})"});
    EXPECT_EQ(find_vision_model(at_), "llava:7b");
    EXPECT_EQ(find_text_model(at_), "llama3.3:8b");
    EXPECT_EQ(server_.seen().back().method, "GET");
}

TEST_F(ModelClient, AServerThatIsDownOrTooSlowGivesNoneWithinTheTimeOut) {
    SilentListener silent;
    // The 3500 ms delay is longer than the client's 2 s time-out, so the reply comes too late. The
    // server's wait ends early once the fixture is torn down, so teardown is not held.
    server_.set_tags({200, R"({"models":[{"name":"llava:7b"}]})", 3500ms});
    // Three ways of being absent: a port that refuses, a socket that accepts the connection but
    // never answers, and a server that answers too late.
    const std::string bases[] = {closed_port_base(), silent.base(), server_.base()};
    for (const auto& base : bases) {
        const ModelServer at{base};
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(list_ollama_models(at), std::nullopt) << base;
        EXPECT_EQ(find_vision_model(at), std::nullopt) << base;
        EXPECT_EQ(find_text_model(at), std::nullopt) << base;
        auto took = std::chrono::steady_clock::now() - start;
        // Three calls, each bounded by the 2 s time-out.
        EXPECT_LT(took, 3 * 2s + 1500ms) << base;
    }
}

// A peer that never stops sending, or announces more than any answer can be: the request
// fails at the bound instead of gathering the body.
TEST_F(ModelClient, RepliesPastTheBoundFailWithoutBeingGathered) {
    // describe_screen sends nothing without a picture, so a real file is needed for the generate
    // request to be made at all.
    const fs::path frame = small_frame();
    ASSERT_FALSE(frame.empty());
    // The JSON wrapper's few bytes put this body just past kMaxReplyBytes, and its length is known
    // before any of it is read.
    const std::string announced = R"({"response":")" + std::string(kMaxReplyBytes, 'x') + R"("})";
    // The first reply is chunked and never ends; the second has a fixed length just over the
    // bound.
    const CannedReply too_large[] = {{200, "", 0ms, true}, {200, announced}};
    for (const auto& reply : too_large) {
        server_.set_tags(reply);
        server_.set_generate(reply);
        EXPECT_EQ(list_ollama_models(at_), std::nullopt);
        EXPECT_EQ(describe_screen(at_, frame, "llava:7b"), std::nullopt);
        // http_get is called directly because only its error text names the bound; the
        // higher-level calls just give none.
        auto raw = http_get(server_.base() + "/api/tags", 2s);
        ASSERT_FALSE(raw);
        EXPECT_NE(raw.error().find("larger than 8 MiB"), std::string::npos) << raw.error();
    }
    // The peer's sending stopped near the bound (socket buffers aside), not at the time-outs.
    EXPECT_LT(server_.streamed(), 3 * (kMaxReplyBytes + (16u << 20)));
    // Just under the bound is still an answer.
    const std::string pad(kMaxReplyBytes - 100, 'p');
    // The JSON around the pad is well under 100 bytes, so the whole body stays below
    // kMaxReplyBytes and must still parse.
    server_.set_tags({200, R"({"models":[{"name":"llava:7b","pad":")" + pad + R"("}]})"});
    EXPECT_EQ(list_ollama_models(at_), Names{{"llava:7b"}});
    fs::remove(frame);
}

// The body comparison below is byte for byte, so key order matters: the keys come out in
// alphabetical order. The picture's four bytes go in base64 inside "images". "stream":false is
// required, or the server answers with line-separated objects.
TEST_F(ModelClient, DescribeScreenSendsThePictureAndReadsTheResponse) {
    const fs::path frame = small_frame();
    ASSERT_FALSE(frame.empty());
    server_.set_generate({200, R"({"model":"llava:7b","response":"A toolbar with Save","done":true})"});
    EXPECT_EQ(describe_screen_blocking(at_, frame, "llava:7b"), "A toolbar with Save");
    auto seen = server_.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].path, "/api/generate");
    EXPECT_EQ(seen[0].content_type, "application/json");
    // The prompt is concatenated raw here, which only matches because it contains nothing JSON
    // would escape.
    EXPECT_EQ(seen[0].body, std::string(R"({"images":["/9hhYg=="],"model":"llava:7b","prompt":")") +
                                kDescribeScreenPrompt + R"(","stream":false})");

    // The server's own error object, a body that is not JSON and a missing picture give none.
    server_.set_generate({404, R"({"error":"model 'llava:7b' not found, try pulling it first"})"});
    EXPECT_EQ(describe_screen(at_, frame, "llava:7b"), std::nullopt);
    server_.set_generate({200, "Internal Server Error"});
    EXPECT_EQ(describe_screen(at_, frame, "llava:7b"), std::nullopt);
    // With the file gone no request may be made, so the count stays at the three from above: one
    // success and two refusals.
    fs::remove(frame);
    EXPECT_EQ(describe_screen(at_, frame, "llava:7b"), std::nullopt);
    EXPECT_EQ(server_.seen().size(), 3u) << "no request without a picture";
}

TEST_F(ModelClient, ClickAdviceSendsThePromptAndReadsTheAnswer) {
    server_.set_generate({200, R"({"response":"Yes, top-left in the menu bar."})"});
    EXPECT_EQ(ask_click_advice_blocking(at_, "Writing", "Notepad", "A text area", "File", "phi4-mini"),
              "Yes, top-left in the menu bar.");
    auto seen = server_.seen();
    ASSERT_EQ(seen.size(), 1u);
    // The click-advice prompt has line feeds and quotes, so the expected body escapes it with
    // json::Writer instead of concatenating it raw.
    json::Writer w;
    w.string(click_advice_prompt("Writing", "Notepad", "A text area", "File"));
    EXPECT_EQ(seen[0].body, R"({"model":"phi4-mini","prompt":)" + w.take() + R"(,"stream":false})");
    server_.set_generate({200, R"({"error":"out of memory"})"});
    EXPECT_EQ(ask_click_advice(at_, "g", "a", "d", "l", "phi4-mini"), std::nullopt);
    // A "response" that is not a string gives none, like an error object does.
    server_.set_generate({200, R"({"response":17})"});
    EXPECT_EQ(ask_click_advice(at_, "g", "a", "d", "l", "phi4-mini"), std::nullopt);
}

TEST(ModelServerBase, OnlyLoopbackHttpIsTakenWithoutItsTrailingSlash) {
    struct Case {
        const char* text;
        std::optional<std::string> base;
    };
    const Case cases[] = {
        {"http://127.0.0.1:5000/", "http://127.0.0.1:5000"},
        {"http://127.0.0.1:11434", "http://127.0.0.1:11434"},
        {"http://localhost:8080/", "http://localhost:8080"},
        {"http://[::1]:11434", "http://[::1]:11434"},
        {"http://192.0.2.1:11434", std::nullopt},
        {"https://127.0.0.1:11434", std::nullopt},
        {"http://user@127.0.0.1:11434", std::nullopt},
        {"http://127.0.0.1.example:11434", std::nullopt},
        {"127.0.0.1:11434", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(loopback_model_server(c.text), c.base) << c.text;
}

// A server value built by hand with an address that is not plain loopback http is never asked,
// even when the address would reach a server on this machine.
TEST_F(ModelClient, ABaseThatIsNotPlainLoopbackIsNeverAsked) {
    server_.set_tags({200, R"({"models":[{"name":"llava:7b"}]})"});
    server_.set_generate({200, R"({"response":"A toolbar"})"});
    const fs::path frame = small_frame();
    ASSERT_FALSE(frame.empty());
    // rfind(':') keeps ":<port>", so the refused base points at the very same server.
    const std::string port = server_.base().substr(server_.base().rfind(':'));
    const ModelServer refused{"http://user@127.0.0.1" + port};
    EXPECT_EQ(list_ollama_models(refused), std::nullopt);
    EXPECT_EQ(find_vision_model(refused), std::nullopt);
    EXPECT_EQ(describe_screen(refused, frame, "llava:7b"), std::nullopt);
    EXPECT_EQ(ask_click_advice(refused, "g", "a", "d", "l", "phi4-mini"), std::nullopt);
    // Nothing reached the server, so the refusal happens before any connection is made.
    EXPECT_TRUE(server_.seen().empty());
    // The same server under its plain address answers.
    EXPECT_EQ(describe_screen(at_, frame, "llava:7b"), "A toolbar");
    fs::remove(frame);
}

}  // namespace
}  // namespace pv::test
