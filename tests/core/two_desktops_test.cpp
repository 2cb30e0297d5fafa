// Two programs in one process, each with its own state, Desktop and fakes, driven through the
// command table side by side: nothing one of them reads or writes reaches the other.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ai/model_server_stand_in.hpp"
#include "command_call.hpp"
#include "commands/dispatch.hpp"
#include "common/files.hpp"
#include "common/json.hpp"
#include "core/command.hpp"
#include "core/desktop.hpp"

namespace pv::test {
namespace {

namespace fs = std::filesystem;

class TitledWindow final : public platform::ActiveWindow {
public:
    explicit TitledWindow(std::string title) : title_(std::move(title)) {}
    std::optional<std::string> title() override { return title_; }

private:
    std::string title_;
};

// One screen of one colour, so a frame tells whose screen it came from.
class PlainScreen final : public platform::ScreenCapture {
public:
    explicit PlainScreen(std::uint8_t red) : red_(red) {}
    Result<std::vector<platform::ScreenInfo>> screens() override {
        return std::vector<platform::ScreenInfo>{{"one", 0, 0, 64, 48, true}};
    }
    Result<platform::RgbaImage> grab(const platform::ScreenInfo& s) override {
        platform::RgbaImage image{s.width, s.height, {}};
        for (std::uint32_t i = 0; i < s.width * s.height; ++i) image.pixels.insert(image.pixels.end(), {red_, 0, 0, 255});
        ++grabs;
        return image;
    }
    int grabs = 0;

private:
    std::uint8_t red_;
};

// Sealed texts carry the protector's mark, so a secret opened with the other one fails.
class MarkedSecrets final : public platform::SecretProtector {
public:
    explicit MarkedSecrets(std::string mark) : mark_(std::move(mark)) {}
    Result<std::string> protect(std::string_view plain) override { return mark_ + ":" + std::string(plain); }
    Result<std::string> unprotect(std::string_view sealed) override {
        if (sealed.substr(0, mark_.size() + 1) != mark_ + ":") return Error{"not sealed here"};
        return std::string(sealed.substr(mark_.size() + 1));
    }

private:
    std::string mark_;
};

struct Program {
    core::AppState state;
    core::Desktop desktop;
    Runtime runtime;
    std::shared_ptr<PlainScreen> screen;

    Program(const fs::path& home, const std::string& name, std::uint8_t red, std::string model_server) {
        desktop.data = core::DataDir::under(home);
        screen = std::make_shared<PlainScreen>(red);
        desktop.platform.screens = screen;
        desktop.platform.active_window = std::make_shared<TitledWindow>(name + " - Editor");
        desktop.platform.secrets = std::make_shared<MarkedSecrets>(name);
        desktop.model_server_base = std::move(model_server);
    }

    core::Reply call(const std::string& name, json::Value args = json::Value::object()) {
        return call_command({state, desktop, runtime}, name, std::move(args));
    }
};

json::Value object_of(std::initializer_list<std::pair<const char*, json::Value>> members) {
    json::Value o = json::Value::object();
    for (const auto& [k, v] : members) o.set(k, v);
    return o;
}

std::size_t folders_in(const fs::path& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
    return n;
}

class TwoDesktops : public ::testing::Test {
protected:
    void SetUp() override {
        char a[] = "/tmp/pv-desktop-a-XXXXXX";
        char b[] = "/tmp/pv-desktop-b-XXXXXX";
        ASSERT_NE(mkdtemp(a), nullptr);
        ASSERT_NE(mkdtemp(b), nullptr);
        home_a_ = a;
        home_b_ = b;
        server_.set_tags({200, R"({"models":[{"name":"llava:7b"}]})"});
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(home_a_, ec);
        fs::remove_all(home_b_, ec);
    }
    fs::path home_a_, home_b_;
    StandInModelServer server_;
};

TEST_F(TwoDesktops, EachReadsAndWritesOnlyItsOwn) {
    Program a(home_a_, "alpha", 200, server_.base());
    Program b(home_b_, "beta", 10, closed_port_base());

    // The foreground window each one's platform shows.
    EXPECT_EQ(a.call("get_active_window").value(), "\"alpha - Editor\"");
    EXPECT_EQ(b.call("get_active_window").value(), "\"beta - Editor\"");

    // A configuration saved by one is sealed by its own protector, in its own folder.
    ASSERT_TRUE(a.call("save_config", object_of({{"workerUrl", json::Value::from_string("https://w.example")},
                                                 {"workerSecret", json::Value::from_string("s3cret")}}))
                    .ok());
    auto a_config = a.call("load_config");
    ASSERT_TRUE(a_config.ok()) << a_config.error();
    EXPECT_NE(a_config.value().find("\"s3cret\""), std::string::npos) << a_config.value();
    EXPECT_EQ(b.call("load_config").value(), "null");
    auto stored = read_file(home_a_ / "Parvolin" / "config.json");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->find("s3cret\""), std::string::npos) << "the secret is stored in the clear";
    EXPECT_FALSE(fs::exists(home_b_ / "Parvolin" / "config.json"));

    // A session recorded by one lands in its own data folder, from its own screen.
    ASSERT_TRUE(a.call("start_session").ok());
    ASSERT_TRUE(a.call("capture_frame").ok());
    EXPECT_EQ(a.screen->grabs, 1);
    EXPECT_EQ(b.screen->grabs, 0);
    EXPECT_EQ(folders_in(home_a_ / "Parvolin" / "sessions"), 1u);
    EXPECT_EQ(folders_in(home_b_ / "Parvolin" / "sessions"), 0u);

    // Each asks its own model server: one stand-in answers, the other address is closed.
    auto a_status = a.call("check_ollama");
    auto b_status = b.call("check_ollama");
    ASSERT_TRUE(a_status.ok() && b_status.ok());
    EXPECT_EQ(a_status.value(), R"({"models":["llava:7b"],"running":true})");
    EXPECT_EQ(b_status.value(), R"({"models":[],"running":false})");
    EXPECT_EQ(server_.seen().size(), 1u);
}

}  // namespace
}  // namespace pv::test
