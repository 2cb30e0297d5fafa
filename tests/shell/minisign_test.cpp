// Keys and signatures are made by the minisign tool during the test; no key is ever committed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "child_process.hpp"
#include "common/codecs.hpp"
#include "common/files.hpp"
#include "shell/logic/minisign.hpp"

namespace pv::test {
namespace {

using shell::MinisignPublicKey;
using shell::parse_minisign_public_key;
using shell::parse_minisign_signature;
using shell::verify_minisign;

namespace fs = std::filesystem;

class Minisign : public ::testing::Test {
protected:
    // Runs once for the whole suite, so both key pairs and all three signatures are shared by
    // every test; the directory name carries the process id so concurrent runs of the test binary
    // do not overwrite each other's keys.
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("pv-minisign-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        for (const char* name : {"a", "b"}) {
            // Generates key pairs "a" and "b"; "-f" lets a leftover key file from an earlier run
            // with the same pid be overwritten instead of failing.
            auto r = test::run_child({"minisign", "-G", "-f", "-W", "-p", path(std::string(name) + ".pub"), "-s",
                                      path(std::string(name) + ".key")});
            ASSERT_EQ(r.exit_code, 0) << r.output;
        }
        ASSERT_TRUE(write_file_atomic(dir_ / "pkg", "the update package\n"));
        // "pkg" is signed three ways: by "a" prehashed ("ED"), by "a" in the legacy form ("Ed",
        // via "-l"), and by "b", whose key id differs from "a".
        sign("pkg", "a", false, "pkg.ED.minisig");
        sign("pkg", "a", true, "pkg.Ed.minisig");
        sign("pkg", "b", false, "pkg.b.minisig");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    static std::string path(const std::string& name) { return (dir_ / name).string(); }
    // A missing file reads as "", so a failed setup shows up as a parse or verification failure
    // rather than an exception.
    static std::string file(const std::string& name) { return read_file(dir_ / name).value_or(""); }
    static void sign(const std::string& what, const std::string& key, bool legacy, const std::string& sig) {
        std::vector<std::string> argv = {"minisign", "-S", "-s", path(key + ".key"), "-m", path(what), "-x", path(sig),
                                         "-t", "timestamp:1700000000\tfile:pkg"};
        if (legacy) argv.push_back("-l");
        auto r = test::run_child(argv);
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }
    static fs::path dir_;
};
// Out-of-class definition required for the static member used by the static setup functions.
fs::path Minisign::dir_;

TEST_F(Minisign, PublicKeyFileHasTheExpectedLayoutInEveryAcceptedForm) {
    std::string pub = file("a.pub");
    // A comment line, then the key line: Base64 of "Ed", the 8-byte key id and the 32-byte key.
    auto nl = pub.find('\n');
    ASSERT_NE(nl, std::string::npos);
    // The key line is 2 + 8 + 32 = 42 bytes, which is 56 Base64 characters, plus the trailing
    // newline, giving 57.
    EXPECT_EQ(pub.size() - nl - 1, 57u);
    EXPECT_EQ(pub.back(), '\n');
    // Base64 of the whole file, comment line included, is one of the forms the parser accepts.
    std::string b64 = base64_encode(pub);
    auto from_file = parse_minisign_public_key(pub);
    auto from_b64 = parse_minisign_public_key(b64);
    // Just the key line, with the comment line dropped, is the third accepted form.
    auto from_line = parse_minisign_public_key(pub.substr(pub.find('\n') + 1));
    ASSERT_TRUE(from_file) << from_file.error();
    ASSERT_TRUE(from_b64) << from_b64.error();
    ASSERT_TRUE(from_line) << from_line.error();
    EXPECT_EQ(from_file->key, from_b64->key);
    EXPECT_EQ(from_file->key_id, from_line->key_id);
    EXPECT_FALSE(parse_minisign_public_key(""));
    EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\nnot base64 at all\n"));
}

TEST_F(Minisign, VerificationCases) {
    std::string data = file("pkg");
    std::string flipped = data;
    // Byte 3 of "the update package\n" is the space, and XOR with 1 turns it into '!', so the data
    // differs by one bit.
    flipped[3] ^= 0x01;
    std::string ed = file("pkg.ED.minisig");
    std::string comment_changed = ed;
    // Replaces exactly the 20 characters of "timestamp:1700000000", so only the trusted comment
    // changes while the signature bytes stay the same.
    comment_changed.replace(comment_changed.find("timestamp:1700000000"), 20, "timestamp:1700000001");
    struct Case {
        const char* name;
        std::string pub, sig, data;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {"prehashed, good", file("a.pub"), ed, data, nullptr},
        {"legacy, good", file("a.pub"), file("pkg.Ed.minisig"), data, nullptr},
        {"signature as Base64", base64_encode(file("a.pub")), base64_encode(ed), data, nullptr},
        {"prehashed, flipped byte", file("a.pub"), ed, flipped, "the signature does not match the file"},
        {"legacy, flipped byte", file("a.pub"), file("pkg.Ed.minisig"), flipped, "the signature does not match the file"},
        {"wrong key id", file("a.pub"), file("pkg.b.minisig"), data, "the signature was made with another key"},
        {"trusted comment changed", file("a.pub"), comment_changed, data,
         "the signature's trusted comment does not match"},
        {"truncated signature", file("a.pub"), ed.substr(0, ed.size() / 2), data,
         "the signature is not a minisign signature"},
    };
    for (const auto& c : cases) {
        // On success the result holds the trusted comment, which every accepted case must match
        // exactly.
        auto r = verify_minisign(c.pub, c.sig, c.data);
        if (!c.error) {
            ASSERT_TRUE(r) << c.name << ": " << r.error();
            EXPECT_EQ(*r, "timestamp:1700000000\tfile:pkg") << c.name;
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error(), c.error) << c.name;
        }
    }
}

TEST_F(Minisign, SameKeyIdButOtherKeyIsRefused) {
    // A key file whose id is copied from the signer but whose key is another's.
    auto a = parse_minisign_public_key(file("a.pub"));
    auto b = parse_minisign_public_key(file("b.pub"));
    ASSERT_TRUE(a && b);
    // Starts from b's key and copies in a's id, so the id check passes and only the key bytes can
    // reject the signature.
    MinisignPublicKey forged = *b;
    forged.key_id = a->key_id;
    auto sig = parse_minisign_signature(file("pkg.ED.minisig"));
    ASSERT_TRUE(sig);
    EXPECT_TRUE(sig->prehashed);
    // Uses the overload that takes already parsed key and signature.
    EXPECT_FALSE(verify_minisign(forged, *sig, file("pkg")));
}

}  // namespace
}  // namespace pv::test
