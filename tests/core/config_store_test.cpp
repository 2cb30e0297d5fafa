// The configuration store through its commands, with the real secret protection, and where the
// data folder says the user's files are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "common/codecs.hpp"
#include "common/files.hpp"
#include "common/time_format.hpp"
#include "core/command.hpp"
#include "core/config_commands.hpp"
#include "core/config_store.hpp"
#include "core/data_dir.hpp"
#include "core/stale_temp_files.hpp"
#include "platform/linux/secret_protector_sodium.hpp"
#include "platform/secret_protector.hpp"

namespace fs = std::filesystem;

namespace pv::test {
namespace {

// Gives each test a fresh private folder as profile, with data home home_/share and no config
// home. It builds a Desktop pointing there and a Sodium protector whose key file is
// home_/key/secret.key, and removes the folder afterwards.
class ConfigStore : public ::testing::Test {
protected:
    void SetUp() override {
        // Unique across processes too: the sanitizer twins run this fixture at the same time.
        std::string tmpl = (fs::temp_directory_path() / "pv-config-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place and creates the folder, or returns null.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        home_ = tmpl;
        desktop_.data = pv::core::DataDir{home_, std::nullopt, home_ / "share"};
        use_key(home_ / "key" / "secret.key");
    }
    void TearDown() override { fs::remove_all(home_); }
    // The commands seal and open secrets with the key file of the Desktop's protector.
    void use_key(const fs::path& key) {
        // Swaps the Desktop's shared protector. Commands run through an env taken earlier use the
        // new key too, as UnopenableSecretsAreWrittenBackAsStored relies on.
        desktop_.platform.secrets = std::make_shared<pv::platform::linux_impl::SodiumSecretProtector>(key);
    }
    pv::platform::SecretProtector& secrets() { return *desktop_.platform.secrets; }
    // Writes config.json whole into the data root under the profile, where the commands read it.
    void store(const std::string& text) {
        fs::create_directories(home_ / "Parvolin");
        ASSERT_TRUE(pv::write_file_atomic(home_ / "Parvolin" / "config.json", text));
    }
    std::string stored() { return pv::read_file(home_ / "Parvolin" / "config.json").value_or("<none>"); }
    // Records a failed reply, and returns the reply's value or an empty string on failure.
    std::string ok(const pv::core::Reply& r) {
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
        return r.ok() ? r.value() : "";
    }

    pv::core::AppState state_;
    pv::core::Desktop desktop_;
    pv::Runtime* runtime_ = nullptr;
    // The Runtime is a function-local static, so every env in the process shares one, while state_
    // and desktop_ belong to the fixture.
    pv::core::CallEnv env() {
        static pv::Runtime rt;
        return pv::core::CallEnv{state_, desktop_, rt, nullptr};
    }
    fs::path home_;
};

// For each stored text, what the three read commands answer. Both the object form and the
// six-value array form read. Unknown keys are dropped and absent optional fields come back null;
// load_ai_connections sorts keys while load_config keeps field order. A text that does not read as
// a Config answers as if there were no file. Such texts include no worker_secret, a connection
// without enabled, trailing text, a repeated field and five values. An undecodable sealed secret
// only reads as an empty string.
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
        // Each case starts with no data root, so no earlier write carries over.
        fs::remove_all(home_ / "Parvolin");
        if (c.file) store(c.file);
        auto e = env();
        EXPECT_EQ(ok(pv::core::load_config(e)), c.load_config);
        EXPECT_EQ(ok(pv::core::load_ai_connections(e)), c.load_connections);
        EXPECT_EQ(ok(pv::core::is_setup_complete(e)), c.setup_complete);
    }
}

// Reading leaves plain secrets in the file. The next save, here mark_setup_complete, seals
// worker_secret and api_key behind the "pvsec1:" prefix. Read again, the answer is the same apart
// from setup_complete; 21 is the length of the "setup_complete":null text that replace swaps out.
TEST_F(ConfigStore, PlainSecretsAreProtectedAtTheNextSave) {
    store(R"({"worker_url":"w","worker_secret":"hunter2","ai_connections":[{"id":"1","name":"N","provider":"p","model":"m","api_key":"sk-live","enabled":true}]})");
    auto e = env();
    std::string before = ok(pv::core::load_config(e));
    EXPECT_EQ(ok(pv::core::mark_setup_complete(e)), "null");
    std::string text = stored();
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find("sk-live"), std::string::npos);
    EXPECT_NE(text.find("\"worker_secret\": \"pvsec1:"), std::string::npos);
    // The file ends at the closing brace, with no newline after it.
    EXPECT_EQ(text.back(), '}');
    std::string after = ok(pv::core::load_config(e));
    EXPECT_EQ(after, std::string(before).replace(before.find("\"setup_complete\":null"), 21, "\"setup_complete\":true"));
}

// A file lacking worker_secret cannot be read, so the save starts from defaults: an empty
// worker_url, a sealed empty secret, nulls, and setup_complete true. The unreadable text is moved
// aside byte for byte under a "config.json.bad-" name, and only one such copy exists.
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

// Of the saved list, only the complete first connection survives, and it loses its unknown
// use_for_brain key. save_config then changes the url and secret but leaves the connections. An
// empty array is stored as [] rather than null, and null is refused with an error naming the
// argument and the command.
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

// Setup also counts as complete once the program at ollama_exe_path, under data_home, exists and
// can be run.
TEST_F(ConfigStore, SetupCompleteThroughTheModelServerProgram) {
    auto e = env();
    EXPECT_EQ(ok(pv::core::is_setup_complete(e)), "false");
    fs::path exe = desktop_.data.ollama_exe_path();
    EXPECT_EQ(exe, home_ / "share" / "Programs" / "Ollama" / "ollama");
    fs::create_directories(exe.parent_path());
    pv::write_file_atomic(exe, "");
    // A file that cannot be run is not an installed program.
    EXPECT_EQ(ok(pv::core::is_setup_complete(e)), "false");
    // owner_all adds the execute bit.
    fs::permissions(exe, fs::perms::owner_all);
    EXPECT_EQ(ok(pv::core::is_setup_complete(e)), "true");
    // Without a data home the program is looked for under the profile, where there is none.
    desktop_.data.data_home.reset();
    EXPECT_EQ(desktop_.data.ollama_exe_path(), home_ / ".local" / "share" / "Programs" / "Ollama" / "ollama");
    EXPECT_EQ(ok(pv::core::is_setup_complete(e)), "false");
}

// One thread appends a connection and the other appends an "x" to install_id, 40 times each. If
// either read-change-write could overwrite the other's result, a count would fall short of 40.
// Both reaching 40 shows that each modify_config sees every earlier write.
TEST_F(ConfigStore, ConcurrentReadChangeWriteLosesNothing) {
    constexpr int kRounds = 40;
    std::thread a([this] {
        for (int i = 0; i < kRounds; ++i)
            pv::core::modify_config(desktop_.data, secrets(), [i](pv::core::Config& c) {
                if (!c.ai_connections) c.ai_connections.emplace();
                c.ai_connections->push_back({std::to_string(i), "n", "p", "m", std::nullopt, true});
                return true;
            });
    });
    std::thread b([this] {
        for (int i = 0; i < kRounds; ++i)
            pv::core::modify_config(desktop_.data, secrets(), [i](pv::core::Config& c) {
                c.install_id = c.install_id.value_or("") + "x";
                return true;
            });
    });
    a.join();
    b.join();
    auto c = pv::core::read_config(desktop_.data, secrets());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ai_connections->size(), static_cast<std::size_t>(kRounds));
    EXPECT_EQ(c->install_id->size(), static_cast<std::size_t>(kRounds));
}

TEST_F(ConfigStore, NoProfileFolderMeansTheWorkingFolder) {
    fs::path cwd = fs::current_path();
    fs::current_path(home_);
    // DataDir{} has no profile, so root() is the app folder under ".", and root() creates it, as
    // the next check shows. The working folder moves to home_ so that the folder lands in the test
    // folder, then moves back.
    EXPECT_EQ(pv::core::DataDir{}.root(), fs::path(".") / "Parvolin");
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
    // Collects each "pvsec1:" token up to its closing quote, in file order: worker_secret first,
    // then each connection's key.
    auto sealed_values = [](const std::string& text) {
        std::vector<std::string> out;
        for (std::size_t at = text.find("pvsec1:"); at != std::string::npos; at = text.find("pvsec1:", at + 1))
            out.push_back(text.substr(at, text.find('"', at) - at));
        return out;
    };
    const auto first = sealed_values(stored());
    ASSERT_EQ(first.size(), 3u);  // worker_secret, then the two keys

    // Another key: nothing opens, and the writes that give no new value keep the stored texts.
    use_key(home_ / "other" / "secret.key");
    // With the other key no secret opens, so worker_secret reads as empty.
    EXPECT_NE(ok(pv::core::load_config(e)).find("\"worker_secret\":\"\","), std::string::npos);
    EXPECT_EQ(ok(pv::core::mark_setup_complete(e)), "null");
    // An empty secret gives no new value, so the stored worker_secret is kept while the url
    // changes to url2, as the checks after the key switch show.
    EXPECT_EQ(ok(pv::core::save_config(e, "url2", "", true)), "null");
    pv::core::modify_config(desktop_.data, secrets(), [](pv::core::Config& c) {
        c.install_id = "pv-1";
        return true;
    });
    // The page sends the list back as it loaded it (keys null); "b" gets a new key.
    pv::json::Value back = pv::json::parse(
        R"([{"id":"a","name":"A","provider":"p","model":"m","api_key":null,"enabled":false},)"
        R"({"id":"b","name":"B","provider":"p","model":"m","api_key":"new","enabled":true}])").value();
    // Connection a sends a null key, so its stored text stays. b's new key is sealed with the
    // other key, and a's enabled change is still saved.
    EXPECT_EQ(ok(pv::core::save_ai_connections(e, back)), "null");
    auto now = sealed_values(stored());
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[0], first[0]);
    EXPECT_EQ(now[1], first[1]);
    EXPECT_NE(now[2], first[2]);
    EXPECT_NE(stored().find("\"enabled\": false"), std::string::npos);

    // Back with the first key, the kept values open as they were.
    use_key(home_ / "key" / "secret.key");
    auto c = pv::core::read_config(desktop_.data, secrets());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->worker_secret, "s3cret");
    EXPECT_EQ(c->worker_url, "url2");
    EXPECT_EQ((*c->ai_connections)[0].api_key, std::optional<std::string>("ka"));
    EXPECT_EQ((*c->ai_connections)[1].api_key, std::nullopt);  // sealed with the other key
    // A new secret replaces the kept one.
    EXPECT_EQ(ok(pv::core::save_config(e, "url", "fresh", std::nullopt)), "null");
    EXPECT_EQ(pv::core::read_config(desktop_.data, secrets())->worker_secret, "fresh");
}

// A key file of the wrong size is named in the error of writes that carry a secret; writes that
// carry none still work, and the file is left for the user to look at.
TEST_F(ConfigStore, DamagedKeyFileIsNamedAndBlocksOnlySecrets) {
    const fs::path key = home_ / "key" / "secret.key";
    // Sizes on either side of the required 32 bytes. Writes that carry no secret still succeed and
    // store worker_secret as a plain "". save_config with a secret fails with an error naming the
    // file and its size, and the key file is left as it was.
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
    // The first sealing save creates the key. Afterwards the folder holds only secret.key, with no
    // temporary file beside it; the key is 32 bytes long with mode 0600, in a 0700 folder.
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

// The key file follows the data folder's profile, unless a config home is named; it is never
// inside the data folder itself.
TEST(DataDirNames, KeyFileFollowsTheProfileOrTheConfigHome) {
    // The key goes under config_home/parvolin when a config home is set, else under
    // profile/.config/parvolin, else under ./.config/parvolin.
    const fs::path home = "/h";
    EXPECT_EQ((pv::core::DataDir{home, std::nullopt, std::nullopt}.secret_key_path()),
              home / ".config" / "parvolin" / "secret.key");
    EXPECT_EQ((pv::core::DataDir{home, home / "cfg", std::nullopt}.secret_key_path()),
              home / "cfg" / "parvolin" / "secret.key");
    EXPECT_EQ((pv::core::DataDir{std::nullopt, std::nullopt, std::nullopt}.secret_key_path()),
              fs::path(".") / ".config" / "parvolin" / "secret.key");
}

// The one place the environment is read: $HOME is the profile, and only absolute
// $XDG_CONFIG_HOME / $XDG_DATA_HOME count; another system's variable plays no part.
TEST(DataDirFromEnvironment, ReadsHomeAndAbsoluteXdgFolders) {
    // Saves the four variables so the loop's changes can be undone. LOCALAPPDATA is set only to
    // show that it has no effect.
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    } saved[] = {{"HOME", {}}, {"XDG_CONFIG_HOME", {}}, {"XDG_DATA_HOME", {}}, {"LOCALAPPDATA", {}}};
    for (auto& s : saved)
        if (const char* v = std::getenv(s.name)) s.value = v;
    auto put = [](const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    };
    struct Case {
        const char* config_home;
        const char* data_home;
        std::optional<fs::path> want_config;
        std::optional<fs::path> want_data;
    } cases[] = {
        {nullptr, nullptr, std::nullopt, std::nullopt},
        {"/c", "/d", fs::path("/c"), fs::path("/d")},
        {"relative/c", "relative/d", std::nullopt, std::nullopt},
        {"", "", std::nullopt, std::nullopt},
        {"/c", "d", fs::path("/c"), std::nullopt},
    };
    // HOME stays fixed for every case. A relative or empty XDG value counts as unset, and each
    // variable is judged on its own.
    setenv("HOME", "/home/someone", 1);
    setenv("LOCALAPPDATA", "/windows/appdata", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.config_home ? c.config_home : "<unset>") + " " +
                     (c.data_home ? c.data_home : "<unset>"));
        put("XDG_CONFIG_HOME", c.config_home);
        put("XDG_DATA_HOME", c.data_home);
        auto data = pv::core::DataDir::from_environment();
        EXPECT_EQ(data.profile, std::optional<fs::path>("/home/someone"));
        EXPECT_EQ(data.config_home, c.want_config);
        EXPECT_EQ(data.data_home, c.want_data);
    }
    // Restores each variable, unsetting those that had no value before.
    for (const auto& s : saved) put(s.name, s.value ? s.value->c_str() : nullptr);
}

// Marks what it seals with its own name and opens only what it sealed.
class NamedProtector final : public pv::platform::SecretProtector {
public:
    // The prefix is the name plus ":", so protector "a" seals "s3cret" as "a:s3cret". unprotect
    // refuses any text without its own prefix.
    explicit NamedProtector(std::string name) : prefix_(std::move(name) + ":") {}
    pv::Result<std::string> protect(std::string_view plain) override { return prefix_ + std::string(plain); }
    pv::Result<std::string> unprotect(std::string_view sealed) override {
        if (sealed.substr(0, prefix_.size()) != prefix_) return pv::Error{"sealed elsewhere"};
        return std::string(sealed.substr(prefix_.size()));
    }

private:
    std::string prefix_;
};

// Each call works on the data folder and with the protector it is handed: two of them in one
// process never see each other's file or open each other's secrets.
TEST_F(ConfigStore, CallsUseTheDataFolderAndProtectorTheyAreGiven) {
    // The stored field is "pvsec1:" followed by the base64 of what the protector returned. Reading
    // a folder with no file gives no value, and reading with b succeeds but leaves the secret
    // empty. modify_config with b on "here" keeps a's sealed secret, so a still opens it
    // afterwards, and each folder keeps its own install_id.
    NamedProtector a("a"), b("b");
    const pv::core::DataDir here = pv::core::DataDir::under(home_ / "one");
    const pv::core::DataDir there = pv::core::DataDir::under(home_ / "two");
    pv::core::Config c;
    c.worker_url = "w";
    c.worker_secret = "s3cret";
    ASSERT_TRUE(pv::core::write_config(here, a, c).ok());
    EXPECT_NE(pv::read_file(here.config_path()).value_or("").find("pvsec1:" + pv::base64_encode("a:s3cret")),
              std::string::npos);
    EXPECT_FALSE(fs::exists(there.config_path()));
    EXPECT_FALSE(fs::exists(home_ / "Parvolin" / "config.json"));
    EXPECT_FALSE(pv::core::read_config(there, a).has_value());
    EXPECT_EQ(pv::core::read_config(here, a)->worker_secret, "s3cret");
    auto elsewhere = pv::core::read_config(here, b);
    ASSERT_TRUE(elsewhere.has_value());
    EXPECT_EQ(elsewhere->worker_url, "w");
    EXPECT_EQ(elsewhere->worker_secret, "");
    // A change made with the other protector keeps the secret it cannot open.
    ASSERT_TRUE(pv::core::modify_config(there, b, [](pv::core::Config& x) {
                    x.install_id = "pv-2";
                    return true;
                }).ok());
    ASSERT_TRUE(pv::core::modify_config(here, b, [](pv::core::Config& x) {
                    x.install_id = "pv-1";
                    return true;
                }).ok());
    auto back = pv::core::read_config(here, a);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->worker_secret, "s3cret");
    EXPECT_EQ(back->install_id, std::optional<std::string>("pv-1"));
    EXPECT_EQ(pv::core::read_config(there, b)->install_id, std::optional<std::string>("pv-2"));
}

// The start's sweep clears what killed writes left in the folders of the data folder it is given
// (and its key folder), keeps a live process's files, and leaves every other folder alone.
TEST(StaleTempFiles, SweepsTheFoldersOfItsDataFolderOnly) {
    // The pid in the folder name keeps runs in parallel processes apart, and remove_all clears
    // whatever an earlier run with that pid left.
    const fs::path root = fs::temp_directory_path() / ("pv-sweep-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const pv::core::DataDir data{root / "home", root / "cfg", std::nullopt};
    const pv::core::DataDir other = pv::core::DataDir::under(root / "other");
    // No process can have this id: Linux ids stay below 2^22.
    const std::string gone = ".f.json.tmp-4194304-1";
    // Same pattern, but with this process's own id, which is alive, so the file must stay.
    const std::string live = ".f.json.tmp-" + std::to_string(::getpid()) + "-1";
    auto put = [](const fs::path& dir, const std::string& name) {
        fs::create_directories(dir);
        EXPECT_TRUE(pv::write_file_atomic(dir / name, "x").ok());
        return dir / name;
    };
    // Leftovers in the data root, in a subfolder, in a session folder and in the key folder under
    // cfg must go. The same names under another data folder stay.
    const std::vector<fs::path> swept = {
        put(data.root(), gone), put(data.root() / "patterns", gone),
        put(data.sessions_dir() / "20250305_090000", gone), put(data.secret_key_path().parent_path(), gone)};
    const std::vector<fs::path> kept = {put(data.root(), live), put(other.root(), gone),
                                        put(other.sessions_dir() / "20250305_090000", gone),
                                        put(other.secret_key_path().parent_path(), gone)};
    pv::core::remove_stale_store_temp_files(data);
    for (const fs::path& p : swept) EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    fs::remove_all(root);
}

}  // namespace
}  // namespace pv::test
