/*
 * Checks the table of compressed assets built into the program. Every entry must decode to its
 * recorded size as valid UTF-8. Lookup cuts off a query or fragment and then matches the path
 * exactly, and the type follows the extension. A stream that fails to decode, or decodes to
 * another length, is an error naming the path. A hand-built table shows that decoded bytes are
 * kept and shared.
 */
#include <gtest/gtest.h>

#include "common/text.hpp"
#include "context/asset_table.hpp"

namespace pv::test {
namespace {

using context::AssetTable;
using context::EmbeddedAsset;

TEST(AssetTable, EveryEmbeddedAssetDecodesToItsRecordedSizeAsText) {
    auto table = AssetTable::embedded();
    ASSERT_GT(table.size(), 0u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& e = table.entry(i);
        auto a = table.lookup(e.path);
        ASSERT_TRUE(a) << e.path << ": " << a.error();
        EXPECT_EQ(a->bytes->size(), e.decoded_size) << e.path;
        EXPECT_TRUE(pv::is_valid_utf8(*a->bytes)) << e.path;
        EXPECT_EQ(a->path, e.path);
    }
}

// Matching is exact and case-sensitive and needs the leading "/". The lookup never searches past
// "?", so "/nope?x=/index.html" still fails, and "/" alone is not an asset.
TEST(AssetTable, LookupCutsQueryAndFragmentAndNamesUnknownPaths) {
    auto table = AssetTable::embedded();
    struct Case {
        const char* request;
        const char* found;  // nullptr: refused
        const char* error;
    };
    const Case cases[] = {
        {"/recorder.html?start=5", "/recorder.html", nullptr},
        {"/index.html#top", "/index.html", nullptr},
        {"/index.html?a=1#b", "/index.html", nullptr},
        {"/nope", nullptr, "asset not found: /nope"},
        {"/nope?x=/index.html", nullptr, "asset not found: /nope"},
        {"/", nullptr, "asset not found: /"},
        {"index.html", nullptr, "asset not found: index.html"},
        {"/INDEX.HTML", nullptr, "asset not found: /INDEX.HTML"},
    };
    for (const auto& c : cases) {
        auto a = table.lookup(c.request);
        if (c.found) {
            ASSERT_TRUE(a) << c.request << ": " << a.error();
            EXPECT_EQ(a->path, c.found);
            EXPECT_EQ(a->mime, "text/html");
        } else {
            ASSERT_FALSE(a) << c.request;
            EXPECT_EQ(a.error(), c.error);
        }
    }
}

TEST(AssetTable, ScriptsAndStylesCarryTheirTypes) {
    auto table = AssetTable::embedded();
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::string path = table.entry(i).path;
        auto a = table.lookup(path);
        ASSERT_TRUE(a);
        // Any other extension is served as text/html.
        std::string expected = path.ends_with(".js")    ? "text/javascript"
                               : path.ends_with(".css") ? "text/css"
                               : path.ends_with(".svg") ? "image/svg+xml"
                                                        : "text/html";
        EXPECT_EQ(a->mime, expected) << path;
    }
}

// Each EmbeddedAsset holds a path, the compressed bytes, their length, the decoded size and the
// type. The same valid stream recorded as 4 or 6 bytes long must fail just as the undecodable one
// does.
TEST(AssetTable, DamagedOrWrongSizedStreamsAreErrorsNotPages) {
    // "hello" as one Brotli stream, made with `brotli -c`.
    static const unsigned char hello[] = {0x0f, 0x02, 0x80, 0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x03};
    static const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff};
    const EmbeddedAsset entries[] = {
        {"/good.html", hello, sizeof hello, 5, "text/html"},
        {"/short.html", hello, sizeof hello, 4, "text/html"},
        {"/long.html", hello, sizeof hello, 6, "text/html"},
        {"/junk.html", junk, sizeof junk, 5, "text/html"},
    };
    AssetTable table(entries, 4);
    auto good = table.lookup("/good.html");
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ(*good->bytes, "hello");
    // Decoded once, then the same bytes are served.
    EXPECT_EQ(table.lookup("/good.html?x")->bytes, good->bytes);
    for (const char* bad : {"/short.html", "/long.html", "/junk.html"}) {
        auto a = table.lookup(bad);
        ASSERT_FALSE(a) << bad;
        EXPECT_NE(a.error().find(bad), std::string::npos) << a.error();
    }
}

}  // namespace
}  // namespace pv::test
