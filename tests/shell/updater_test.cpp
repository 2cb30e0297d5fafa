/*
 * Tests the Updater, which fetches a JSON manifest through an injected HttpGet, compares the
 * manifest version with the running one, and downloads the package, checking it against a minisign
 * public key before keeping it in an updates directory. FakeServer stands in for the network by
 * mapping URLs to bodies and recording each URL asked for. The fixture creates a fresh key pair
 * and signs "package bytes" with minisign for every test, and manifest() builds the JSON layout
 * the parser reads. The remaining tests cover manifest refusal and version ordering without an
 * Updater.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "child_process.hpp"
#include "common/files.hpp"
#include "common/json.hpp"
#include "shell/logic/updater.hpp"

namespace pv::test {
namespace {

using shell::compare_versions;
using shell::HttpGet;
using shell::kUpdatePlatform;
using shell::parse_update_manifest;
using shell::update_to_json;
using shell::Updater;

namespace fs = std::filesystem;

struct FakeServer {
    std::map<std::string, std::string> bodies;
    std::vector<std::string> asked;
    HttpGet getter() {
        // The size argument is ignored; every request is logged before lookup so tests can check
        // that nothing was fetched.
        return [this](const std::string& url, std::size_t) -> Result<std::string> {
            asked.push_back(url);
            auto it = bodies.find(url);
            // Any URL without a body behaves like a failed request.
            if (it == bodies.end()) return Error{"the server answered 404"};
            return it->second;
        };
    }
};

// Produces a manifest with one package entry, keyed by the build's kUpdatePlatform, holding the
// URL and signature text.
std::string manifest(const std::string& version, const std::string& url, const std::string& sig) {
    json::Writer w;
    w.begin_object();
    w.key("version");
    w.string(version);
    w.key("notes");
    w.string("fixes");
    w.key("platforms");
    w.begin_object();
    w.key(kUpdatePlatform);
    w.begin_object();
    w.key("url");
    w.string(url);
    w.key("signature");
    w.string(sig);
    w.end_object();
    w.end_object();
    w.end_object();
    return w.take();
}

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pv-updater-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        auto g = test::run_child({"minisign", "-G", "-f", "-W", "-p", (dir_ / "k.pub").string(), "-s",
                                  (dir_ / "k.key").string()});
        ASSERT_EQ(g.exit_code, 0) << g.output;
        ASSERT_TRUE(write_file_atomic(dir_ / "pkg", "package bytes"));
        // Without "-x", minisign writes the signature next to the file as "pkg.minisig", which is
        // what is read below.
        auto s = test::run_child({"minisign", "-S", "-s", (dir_ / "k.key").string(), "-m", (dir_ / "pkg").string()});
        ASSERT_EQ(s.exit_code, 0) << s.output;
        pub_ = read_file(dir_ / "k.pub").value();
        sig_ = read_file(dir_ / "pkg.minisig").value();
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string pub_, sig_;
};

TEST_F(UpdaterTest, NoEndpointFindsNothingAndAsksNobody) {
    FakeServer server;
    // With an empty endpoint list, check succeeds with an empty optional, meaning no update,
    // without calling the getter.
    Updater u({}, pub_, "0.1.1", dir_ / "updates", server.getter());
    auto r = u.check();
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r);
    EXPECT_EQ(update_to_json(*r, "0.1.1"), "null");
    EXPECT_TRUE(server.asked.empty());
    // download fails when there is no update to fetch.
    EXPECT_FALSE(u.download());
}

TEST_F(UpdaterTest, NewerVersionIsFoundAndItsVerifiedPackageKept) {
    FakeServer server;
    server.bodies["https://updates.invalid/latest.json"] = manifest("0.2.0", "https://updates.invalid/pkg", sig_);
    server.bodies["https://updates.invalid/pkg"] = "package bytes";
    Updater u({"https://updates.invalid/latest.json"}, pub_, "0.1.1", dir_ / "updates", server.getter());
    auto r = u.check();
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(*r);
    EXPECT_EQ((*r)->version, "0.2.0");
    // The manifest's "notes" come back as "body", and "date" is empty because the manifest gives
    // none.
    EXPECT_EQ(update_to_json(*r, "0.1.1"),
              R"({"body":"fixes","currentVersion":"0.1.1","date":"","version":"0.2.0"})");
    auto kept = u.download();
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(read_file(*kept).value_or(""), "package bytes");
    // The kept package sits directly inside the updates directory given to the constructor.
    EXPECT_EQ(kept->parent_path(), dir_ / "updates");
}

TEST_F(UpdaterTest, TamperedPackageIsNeverWritten) {
    FakeServer server;
    server.bodies["https://u.invalid/latest.json"] = manifest("1.0.0", "https://u.invalid/pkg", sig_);
    // One byte differs from the signed "package bytes", so verification must fail.
    server.bodies["https://u.invalid/pkg"] = "package bytez";
    Updater u({"https://u.invalid/latest.json"}, pub_, "0.1.1", dir_ / "updates", server.getter());
    // download is called without check, so it must fetch the manifest itself.
    auto kept = u.download();
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error(), "the update package was refused: the signature does not match the file");
    // A refused package leaves no trace, not even the updates directory.
    EXPECT_FALSE(fs::exists(dir_ / "updates"));
}

TEST_F(UpdaterTest, SameOrOlderVersionIsNoUpdateAndNoKeyMeansNoDownload) {
    FakeServer server;
    server.bodies["https://u.invalid/same.json"] = manifest("0.1.1", "https://u.invalid/pkg", sig_);
    server.bodies["https://u.invalid/new.json"] = manifest("0.1.2", "https://u.invalid/pkg", sig_);
    server.bodies["https://u.invalid/pkg"] = "package bytes";
    Updater same({"https://u.invalid/same.json"}, pub_, "0.1.1", dir_ / "updates", server.getter());
    auto r = same.check();
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    // An empty public key makes download refuse even though a newer version is offered.
    Updater keyless({"https://u.invalid/new.json"}, "", "0.1.1", dir_ / "updates", server.getter());
    auto kept = keyless.download();
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error(), "no update key is configured, so no package can be trusted");
}

TEST(UpdateManifest, RefusesWhatCannotBeTrustedOrRead) {
    struct Case {
        std::string text;
        const char* error_start;
    };
    const Case cases[] = {
        {"{", "the update manifest is not valid JSON"},
        {R"({"platforms":{}})", "the update manifest has no version"},
        {R"({"version":"soon","platforms":{}})", "the update manifest's version is not a version"},
        {R"({"version":"1.0.0","platforms":{}})", "the update manifest has no package for linux-x86_64"},
        {manifest("1.0.0", "http://example.invalid/pkg", "s"), "the update package's address is not https"},
        {manifest("1.0.0", "file:///etc/passwd", "s"), "the update package's address is not https"},
    };
    for (const auto& c : cases) {
        auto r = parse_update_manifest(c.text);
        ASSERT_FALSE(r) << c.text;
        // rfind with position 0 is a starts-with test, so messages may carry extra detail after
        // the expected prefix.
        EXPECT_EQ(r.error().rfind(c.error_start, 0), 0u) << r.error();
    }
    EXPECT_TRUE(parse_update_manifest(manifest("v1.0.0", "http://127.0.0.1:8080/pkg", "s")));
}

TEST(UpdateManifest, VersionOrder) {
    struct Case {
        const char *a, *b;
        std::optional<int> order;
    };
    // The expected results show the ordering rules: parts compare as numbers (10 > 9), a
    // pre-release sorts before its release, build metadata is ignored, and a version missing a
    // part or with a non-numeric part yields nullopt.
    const Case cases[] = {{"0.1.1", "0.1.1", 0},      {"0.1.2", "0.1.1", 1},          {"0.10.0", "0.9.9", 1},
                          {"1.0.0-beta", "1.0.0", -1}, {"1.0.0+build5", "1.0.0", 0}, {"1.0", "1.0.0", std::nullopt},
                          {"1.x.0", "1.0.0", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace pv::test
