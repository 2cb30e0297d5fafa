// The configuration store through its commands, with the real secret protection.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "common/files.hpp"
#include "common/time_format.hpp"
#include "core/command.hpp"
#include "core/config_commands.hpp"
#include "core/config_store.hpp"
#include "core/data_dir.hpp"
#include "platform/linux/secret_protector_sodium.hpp"
#include "platform/secret_protector.hpp"

namespace fs = std::filesystem;

namespace {

class ConfigStore : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() /
                ("pv-config-" + std::to_string(pv::now_ms()) + "-" + std::to_string(counter_++));
        fs::create_directories(home_);
        fs::path home = home_;
        pv::core::set_profile_dir_fn([home] { return std::optional<fs::path>(home); });
        pv::platform::set_secret_protector(
            std::make_shared<pv::platform::linux_impl::SodiumSecretProtector>(home_ / "key" / "secret.key"));
        unsetenv("LOCALAPPDATA");
        setenv("XDG_DATA_HOME", (home_ / "share").c_str(), 1);
    }
    void TearDown() override {
        pv::core::set_profile_dir_fn(nullptr);
        fs::remove_all(home_);
    }
    void store(const std::string& text) {
        fs::create_directories(home_ / "Parvolin");
        ASSERT_TRUE(pv::write_file_atomic(home_ / "Parvolin" / "config.json", text));
    }
    std::string stored() { return pv::read_file(home_ / "Parvolin" / "config.json").value_or("<none>"); }
    std::string ok(const pv::core::Reply& r) {
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
        return r.ok() ? r.value() : "";
    }

    pv::core::AppState state_;
    pv::Runtime* runtime_ = nullptr;
    pv::core::CallEnv env() {
        static pv::Runtime rt;
        return pv::core::CallEnv{state_, rt, nullptr};
    }
    fs::path home_;
    static inline int counter_ = 0;
};

TEST_F(ConfigStore, StoredTextsAndWhatTheCommandsAnswer) {
    struct Case {
        const char* name;
        const char* file;  // nullptr: no config.json
        const char* load_config;
        const char* load_connections;
        const char* setup_complete;
    } cases[] = {
        {"no file", nullptr, "null", "[]", "false"},
        {"object form",
         R"({"worker_url":"w","worker_secret":"s","ai_connections":[{"id":"1","name":"N","provider":"p","model":"m","enabled":true,"x":1}],"setup_complete":true,"zzz":[1]})",
         R"({"worker_url":"w","worker_secret":"s","install_id":null,"analytics_enabled":null,"ai_connections":[{"id":"1","name":"N","provider":"p","model":"m","api_key":null,"enabled":true}],"setup_complete":true})",
         R"([{"api_key":null,"enabled":true,"id":"1","model":"m","name":"N","provider":"p"}])", "true"},
        {"array form", R"(["w","s","pv-1",false,[["1","N","p","m","k",false]],null])",
         R"({"worker_url":"w","worker_secret":"s","install_id":"pv-1","analytics_enabled":false,"ai_connections":[{"id":"1","name":"N","provider":"p","model":"m","api_key":"k","enabled":false}],"setup_complete":null})",
         R"([{"api_key":"k","enabled":false,"id":"1","model":"m","name":"N","provider":"p"}])", "false"},
        {"five values", R"(["w","s",null,null,null])", "null", "[]", "false"},
        {"without worker_secret", R"({"worker_url":"w"})", "null", "[]", "false"},
        {"connection without enabled",
         R"({"worker_url":"w","worker_secret":"s","ai_connections":[{"id":"1","name":"N","provider":"p","model":"m"}]})",
         "null", "[]", "false"},
        {"trailing text", R"({"worker_url":"w","worker_secret":"s"} x)", "null", "[]", "false"},
        {"repeated field", R"({"worker_url":"w","worker_url":"v","worker_secret":"s"})", "null", "[]", "false"},
        {"undecodable protected secret", R"({"worker_url":"w","worker_secret":"pvsec1:AAAA","setup_complete":true})",
         R"({"worker_url":"w","worker_secret":"","install_id":null,"analytics_enabled":null,"ai_connections":null,"setup_complete":true})",
         "[]", "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home_ / "Parvolin");
        if (c.file) store(c.file);
        auto e = env();
        EXPECT_EQ(ok(pv::core::load_config(e)), c.load_config);
        EXPECT_EQ(ok(pv::core::load_ai_connections(e)), c.load_connections);
        EXPECT_EQ(ok(pv::core::is_setup_complete(e)), c.setup_complete);
    }
}

TEST_F(ConfigStore, PlainSecretsAreProtectedAtTheNextSave) {
    store(R"({"worker_url":"w","worker_secret":"hunter2","ai_connections":[{"id":"1","name":"N","provider":"p","model":"m","api_key":"sk-live","enabled":true}]})");
    auto e = env();
    std::string before = ok(pv::core::load_config(e));
    EXPECT_EQ(ok(pv::core::mark_setup_complete(e)), "null");
    std::string text = stored();
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find("sk-live"), std::string::npos);
    EXPECT_NE(text.find("\"worker_secret\": \"pvsec1:"), std::string::npos);
    EXPECT_EQ(text.back(), '}');
    std::string after = ok(pv::core::load_config(e));
    EXPECT_EQ(after, std::string(before).replace(before.find("\"setup_complete\":null"), 21, "\"setup_complete\":true"));
}

TEST_F(ConfigStore, UnreadableFileIsKeptAsideAndDefaultsWritten) {
    store(R"({"worker_url":"w"})");
    auto e = env();
    EXPECT_EQ(ok(pv::core::mark_setup_complete(e)), "null");
    std::string text = stored();
    EXPECT_EQ(text.rfind("{\n  \"worker_url\": \"\",\n  \"worker_secret\": \"pvsec1:", 0), 0u);
    EXPECT_NE(text.find("\"install_id\": null,\n  \"analytics_enabled\": null,\n  \"ai_connections\": null,\n  \"setup_complete\": true\n}"),
              std::string::npos);
    int aside = 0;
    for (auto& f : fs::directory_iterator(home_ / "Parvolin"))
        if (f.path().filename().string().rfind("config.json.bad-", 0) == 0) {
            ++aside;
            EXPECT_EQ(pv::read_file(f.path()).value(), R"({"worker_url":"w"})");
        }
    EXPECT_EQ(aside, 1);
}

TEST_F(ConfigStore, SaveCommandsKeepWhatTheyDoNotChange) {
    auto e = env();
    pv::json::Value list = pv::json::parse(
        R"([{"id":"1","name":"N","provider":"ollama","model":"m","api_key":"k","enabled":true,"use_for_brain":true},{"id":"2"},7])").value();
    EXPECT_EQ(ok(pv::core::save_ai_connections(e, list)), "null");
    EXPECT_EQ(ok(pv::core::save_config(e, "url", "secret", std::nullopt)), "null");
    EXPECT_EQ(ok(pv::core::load_config(e)),
              R"({"worker_url":"url","worker_secret":"secret","install_id":null,"analytics_enabled":null,"ai_connections":[{"id":"1","name":"N","provider":"ollama","model":"m","api_key":"k","enabled":true}],"setup_complete":null})");
    EXPECT_EQ(ok(pv::core::save_ai_connections(e, pv::json::Value::array())), "null");
    EXPECT_NE(stored().find("\"ai_connections\": [],"), std::string::npos);
    EXPECT_EQ(ok(pv::core::load_ai_connections(e)), "[]");
    auto refused = pv::core::save_ai_connections(e, pv::json::Value::null());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "invalid args `connections` for command `save_ai_connections`: invalid type: null, expected a sequence");
}

TEST_F(ConfigStore, SetupCompleteThroughTheModelServerProgram) {
    auto e = env();
    EXPECT_EQ(ok(pv::core::is_setup_complete(e)), "false");
    fs::path exe = pv::core::ollama_exe_path();
    EXPECT_EQ(exe, home_ / "share" / "Programs" / "Ollama" / "ollama");
    fs::create_directories(exe.parent_path());
    pv::write_file_atomic(exe, "");
    EXPECT_EQ(ok(pv::core::is_setup_complete(e)), "true");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(pv::core::ollama_exe_path(), home_ / ".local" / "share" / "Programs" / "Ollama" / "ollama");
}

TEST_F(ConfigStore, ConcurrentReadChangeWriteLosesNothing) {
    constexpr int kRounds = 40;
    std::thread a([] {
        for (int i = 0; i < kRounds; ++i)
            pv::core::modify_config([i](pv::core::Config& c) {
                if (!c.ai_connections) c.ai_connections.emplace();
                c.ai_connections->push_back({std::to_string(i), "n", "p", "m", std::nullopt, true});
                return true;
            });
    });
    std::thread b([] {
        for (int i = 0; i < kRounds; ++i)
            pv::core::modify_config([i](pv::core::Config& c) {
                c.install_id = c.install_id.value_or("") + "x";
                return true;
            });
    });
    a.join();
    b.join();
    auto c = pv::core::read_config();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ai_connections->size(), static_cast<std::size_t>(kRounds));
    EXPECT_EQ(c->install_id->size(), static_cast<std::size_t>(kRounds));
}

TEST_F(ConfigStore, NoProfileFolderMeansTheWorkingFolder) {
    pv::core::set_profile_dir_fn([] { return std::optional<fs::path>(); });
    fs::path cwd = fs::current_path();
    fs::current_path(home_);
    EXPECT_EQ(pv::core::data_dir(), fs::path(".") / "Parvolin");
    EXPECT_TRUE(fs::is_directory(home_ / "Parvolin"));
    fs::current_path(cwd);
}

}  // namespace
