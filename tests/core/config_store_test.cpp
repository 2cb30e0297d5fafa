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
    pv::core::Desktop desktop_;
    pv::Runtime* runtime_ = nullptr;
    pv::core::CallEnv env() {
        static pv::Runtime rt;
        return pv::core::CallEnv{state_, desktop_, rt, nullptr};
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
    // A file that cannot be run is not an installed program.
    EXPECT_EQ(ok(pv::core::is_setup_complete(e)), "false");
    fs::permissions(exe, fs::perms::owner_all);
    EXPECT_EQ(ok(pv::core::is_setup_complete(e)), "true");
    // A variable of another system's layout plays no part here.
    setenv("LOCALAPPDATA", (home_ / "windows").c_str(), 1);
    EXPECT_EQ(pv::core::ollama_exe_path(), exe);
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(pv::core::ollama_exe_path(), home_ / ".local" / "share" / "Programs" / "Ollama" / "ollama");
    setenv("XDG_DATA_HOME", "relative/share", 1);
    EXPECT_EQ(pv::core::ollama_exe_path(), home_ / ".local" / "share" / "Programs" / "Ollama" / "ollama");
    unsetenv("LOCALAPPDATA");
    unsetenv("XDG_DATA_HOME");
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

// A stored secret that this key cannot open survives every write until a new one is given.
TEST_F(ConfigStore, UnopenableSecretsAreWrittenBackAsStored) {
    auto e = env();
    pv::json::Value list = pv::json::parse(
        R"([{"id":"a","name":"A","provider":"p","model":"m","api_key":"ka","enabled":true},)"
        R"({"id":"b","name":"B","provider":"p","model":"m","api_key":"kb","enabled":true}])").value();
    EXPECT_EQ(ok(pv::core::save_ai_connections(e, list)), "null");
    EXPECT_EQ(ok(pv::core::save_config(e, "url", "s3cret", std::nullopt)), "null");
    auto sealed_values = [](const std::string& text) {
        std::vector<std::string> out;
        for (std::size_t at = text.find("pvsec1:"); at != std::string::npos; at = text.find("pvsec1:", at + 1))
            out.push_back(text.substr(at, text.find('"', at) - at));
        return out;
    };
    const auto first = sealed_values(stored());
    ASSERT_EQ(first.size(), 3u);  // worker_secret, then the two keys

    // Another key: nothing opens, and the writes that give no new value keep the stored texts.
    pv::platform::set_secret_protector(
        std::make_shared<pv::platform::linux_impl::SodiumSecretProtector>(home_ / "other" / "secret.key"));
    EXPECT_NE(ok(pv::core::load_config(e)).find("\"worker_secret\":\"\","), std::string::npos);
    EXPECT_EQ(ok(pv::core::mark_setup_complete(e)), "null");
    EXPECT_EQ(ok(pv::core::save_config(e, "url2", "", true)), "null");
    pv::core::modify_config([](pv::core::Config& c) {
        c.install_id = "pv-1";
        return true;
    });
    // The page sends the list back as it loaded it (keys null); "b" gets a new key.
    pv::json::Value back = pv::json::parse(
        R"([{"id":"a","name":"A","provider":"p","model":"m","api_key":null,"enabled":false},)"
        R"({"id":"b","name":"B","provider":"p","model":"m","api_key":"new","enabled":true}])").value();
    EXPECT_EQ(ok(pv::core::save_ai_connections(e, back)), "null");
    auto now = sealed_values(stored());
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0], first[0]);
    EXPECT_EQ(now[1], first[1]);
    EXPECT_NE(now[2], first[2]);
    EXPECT_NE(stored().find("\"enabled\": false"), std::string::npos);

    // Back with the first key, the kept values open as they were.
    pv::platform::set_secret_protector(
        std::make_shared<pv::platform::linux_impl::SodiumSecretProtector>(home_ / "key" / "secret.key"));
    auto c = pv::core::read_config();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->worker_secret, "s3cret");
    EXPECT_EQ(c->worker_url, "url2");
    EXPECT_EQ((*c->ai_connections)[0].api_key, std::optional<std::string>("ka"));
    EXPECT_EQ((*c->ai_connections)[1].api_key, std::nullopt);  // sealed with the other key
    // A new secret replaces the kept one.
    EXPECT_EQ(ok(pv::core::save_config(e, "url", "fresh", std::nullopt)), "null");
    EXPECT_EQ(pv::core::read_config()->worker_secret, "fresh");
}

// A key file of the wrong size is named in the error of writes that carry a secret; writes that
// carry none still work, and the file is left for the user to look at.
TEST_F(ConfigStore, DamagedKeyFileIsNamedAndBlocksOnlySecrets) {
    const fs::path key = home_ / "key" / "secret.key";
    for (std::size_t size : {0u, 5u, 31u, 33u}) {
        fs::remove_all(home_ / "Parvolin");
        fs::create_directories(key.parent_path());
        ASSERT_TRUE(pv::write_file_atomic(key, std::string(size, 'k')));
        auto e = env();
        EXPECT_EQ(ok(pv::core::mark_setup_complete(e)), "null") << size;
        EXPECT_EQ(ok(pv::core::save_ai_connections(e, pv::json::parse(
            R"([{"id":"a","name":"A","provider":"p","model":"m","api_key":null,"enabled":true}])").value())), "null");
        EXPECT_NE(stored().find("\"worker_secret\": \"\","), std::string::npos);
        EXPECT_EQ(ok(pv::core::is_setup_complete(e)), "true");
        auto refused = pv::core::save_config(e, "u", "s", std::nullopt);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), "the secret key file " + key.string() + " is damaged: it holds " +
                                       std::to_string(size) + " bytes instead of 32");
        EXPECT_EQ(pv::read_file(key).value(), std::string(size, 'k'));
    }
}

// A new key file is made whole under its final name, 0600 in a 0700 folder, nothing left beside.
TEST_F(ConfigStore, KeyFileIsMadeWholeInAPrivateFolder) {
    auto e = env();
    EXPECT_EQ(ok(pv::core::save_config(e, "u", "s", std::nullopt)), "null");
    const fs::path dir = home_ / "key";
    std::vector<std::string> names;
    for (auto& f : fs::directory_iterator(dir)) names.push_back(f.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"secret.key"});
    EXPECT_EQ(pv::read_file(dir / "secret.key")->size(), 32u);
    EXPECT_EQ(fs::status(dir / "secret.key").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
}

// The key file follows the profile lookup of the data folder, not $HOME alone.
TEST_F(ConfigStore, KeyFileFollowsTheDataFolderProfile) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string saved = xdg ? xdg : "";
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(pv::core::secret_key_path(), home_ / ".config" / "parvolin" / "secret.key");
    setenv("XDG_CONFIG_HOME", (home_ / "cfg").c_str(), 1);
    EXPECT_EQ(pv::core::secret_key_path(), home_ / "cfg" / "parvolin" / "secret.key");
    if (xdg) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
