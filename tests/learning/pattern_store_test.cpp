/*
 * Checks the pattern store on disk and the commands over it. Each pattern lives in its own file,
 * named by its id plus .json. Loading lists the directory in file-name order and skips anything
 * that is not a readable pattern in a regular file. Import, delete and group delete act only
 * through the file name derived from an id. The fixture writes files into a temporary home and
 * reads ids back through load_patterns, so each expected id list also fixes the load order.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "core/app_state.hpp"
#include "core/command.hpp"
#include "learning/pattern_commands.hpp"
#include "learning/pattern_store.hpp"
#include "temp_home.hpp"

namespace pv::test {
namespace {

using learning::BehaviorPattern;
using learning::delete_pattern;
using learning::delete_pattern_group;
using learning::entry_exists;
using learning::export_patterns;
using learning::get_patterns;
using learning::has_json_extension;
using learning::import_patterns;
using learning::kMaxPatternFileBytes;
using learning::load_patterns;
using learning::parse_behavior_pattern;
using learning::pattern_file_path;
using learning::write_pattern_export;

namespace fs = std::filesystem;

// Provides the state, runtime and call environment the commands take, plus helpers to write a
// pattern file and list the ids that load.
class PatternStore : public TempHome {
protected:
    core::AppState state;
    Runtime runtime;
    core::CallEnv env{state, desktop, runtime, nullptr};

    // A non-empty file name lets a pattern sit under a name other than its id.
    void store(const BehaviorPattern& p, std::string file = "") {
        put(patterns() / (file.empty() ? p.id + ".json" : file), write_behavior_pattern(p));
    }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& p : load_patterns(desktop.data)) out.push_back(p.id);
        return out;
    }
};

// Ids containing a separator, a colon or a NUL are refused, while ".." and the empty id only gain
// ".json" and stay inside the store.
TEST_F(PatternStore, PatternFilePathRefusesIds) {
    for (std::string id : std::vector<std::string>{"a/b", "a\\b", "a:b", std::string("a\0b", 3), "../x"})
        EXPECT_FALSE(pattern_file_path(desktop.data, id).has_value()) << id;
    EXPECT_EQ(pattern_file_path(desktop.data, "..")->filename(), "...json");
    EXPECT_EQ(pattern_file_path(desktop.data, "")->filename(), ".json");
}

// Only a non-empty stem with the exact lowercase suffix at the end counts, which keeps bare
// ".json", other letter cases and names such as "a.json.tmp-1" out of listings.
TEST(JsonExtension, ListingFilter) {
    EXPECT_TRUE(has_json_extension("a.json"));
    EXPECT_TRUE(has_json_extension("a.b.json"));
    EXPECT_FALSE(has_json_extension(".json"));
    EXPECT_FALSE(has_json_extension("a.JSON"));
    EXPECT_FALSE(has_json_extension("a.json.tmp-1"));
    EXPECT_FALSE(has_json_extension("json"));
}

// The order follows file names a, c, d1, d2, x; bad JSON, "upper.JSON", the stem-less name, an
// export array and a directory are each skipped without failing the load.
TEST_F(PatternStore, LoadsInFileNameOrderAndSkipsWhatDoesNotRead) {
    store(pattern("c", 0.5f));
    store(pattern("a", 0.5f));
    store(pattern("b", 0.5f), "x.json");   // listed by its file name, x
    store(pattern("dup", 0.5f), "d1.json");
    store(pattern("dup", 0.5f), "d2.json");  // duplicates are kept
    put(patterns() / "bad.json", "{");
    put(patterns() / "upper.JSON", write_behavior_pattern(pattern("upper", 0.5f)));
    put(patterns() / ".json", write_behavior_pattern(pattern("hidden", 0.5f)));
    put(patterns() / "export.json", write_pattern_export({pattern("e", 0.5f)}));
    fs::create_directories(patterns() / "dir.json");
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "c", "dup", "dup", "b"}));
}

// export_patterns wraps the export text in a JSON string, so an empty store answers "\"[]\"" where
// get_patterns answers a bare array.
TEST_F(PatternStore, EmptyStoreAnswers) {
    EXPECT_EQ(*get_patterns(env), "[]");
    EXPECT_EQ(*export_patterns(env), "\"[]\"");
}

// get_patterns is compact and export_patterns holds the pretty file form inside a string; both
// keep 0.55 short.
TEST_F(PatternStore, GetPatternsKeepsFileForms) {
    store(pattern("a", 0.55f));
    std::string reply = *get_patterns(env);
    EXPECT_EQ(reply.substr(0, 28), "[{\"id\":\"a\",\"task_hint\":null,");
    EXPECT_NE(reply.find("\"confidence\":0.55,"), std::string::npos);
    EXPECT_NE(reply.find("\"stability_score\":1.0}]"), std::string::npos);
    std::string exported = *export_patterns(env);
    EXPECT_NE(exported.find("\\\"confidence\\\": 0.55,\\n"), std::string::npos);
}

// Import answers the count written: only the first of two same-id patterns is written, an id
// already stored is not overwritten (so reimporting the store's own export writes 0), and refused
// ids are skipped while the rest go in.
TEST_F(PatternStore, ImportCases) {
    BehaviorPattern a = pattern("a", 0.5f, {step("T")});
    std::string two_same = write_pattern_export({pattern("n", 0.5f), pattern("n", 0.6f)});
    EXPECT_EQ(*import_patterns(env, two_same), "1");
    EXPECT_EQ(parse_behavior_pattern(get(patterns() / "n.json"))->confidence, 0.5f);
    EXPECT_EQ(*import_patterns(env, "[]"), "0");
    // The export comes back as a JSON string, so it is parsed to get the text inside.
    auto own_export = json::parse(*export_patterns(env));
    ASSERT_TRUE(own_export.ok());
    EXPECT_EQ(*import_patterns(env, own_export->text), "0");

    std::string refused = write_pattern_export({pattern("x/y", 0.5f), pattern("x:y", 0.5f), a});
    EXPECT_EQ(*import_patterns(env, refused), "1");
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "n"}));

    // Each of these fails with an "Invalid file: " message and writes nothing, not even the valid
    // z placed before the bad element.
    for (std::string bad : {std::string(""), std::string("{}"), "[" + write_behavior_pattern(pattern("z", 0.5f)) + ",{}]"}) {
        auto r = import_patterns(env, bad);
        ASSERT_FALSE(r.ok()) << bad;
        EXPECT_EQ(r.error().rfind("Invalid file: ", 0), 0u) << r.error();
    }
    EXPECT_FALSE(entry_exists(patterns() / "z.json"));
}

// A wrong shape is refused where it is first seen, before the rest of the text is read: the
// error names the first bad element even when the text breaks off further on.
TEST_F(PatternStore, ImportRefusesAWrongShapeAtOnce) {
    // The tail never closes, so an error naming an earlier spot shows the reader stopped before
    // reaching it.
    const std::string tail(100000, '[');  // never read: it would be a syntax error
    const std::string first = write_behavior_pattern(pattern("z", 0.5f));
    // The first pattern ends on line newline count + 1; the ",\n" after it puts the empty object
    // on the next line, with its brace at column 2.
    const std::string second_line = std::to_string(std::count(first.begin(), first.end(), '\n') + 2);
    // Positions are where the reader stood when it had the value (one past a number or text).
    struct Case {
        std::string data, error;
    } cases[] = {
        {"[1,1,1," + tail, "Invalid file: invalid type: integer `1`, expected struct BehaviorPattern at line 1 column 3"},
        {"{\"a\":" + tail, "Invalid file: invalid type: map, expected a sequence at line 1 column 1"},
        {"\"x\"", "Invalid file: invalid type: string \"x\", expected a sequence at line 1 column 3"},
        {"[" + first + ",\n {}," + tail, "Invalid file: missing field `id` at line " + second_line + " column 2"},
    };
    for (const auto& c : cases) {
        auto r = import_patterns(env, c.data);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error) << c.data.substr(0, 40);
    }
    EXPECT_FALSE(entry_exists(patterns() / "z.json"));
    // Elements that are lists or scalars between good ones, and a good list read whole.
    std::string good = write_pattern_export({pattern("a", 0.5f, {step("T")}), pattern("b", 0.25f)});
    EXPECT_EQ(*import_patterns(env, good), "2");
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(PatternStore, ImportNeverWritesThroughADanglingLink) {
    fs::path outside = home_ / "outside.json";
    fs::create_directories(patterns());
    fs::create_symlink(outside, patterns() / "p.json");
    // The link points at a file that does not exist; import writes nothing through it, answers 0,
    // and the target is never created.
    EXPECT_EQ(*import_patterns(env, write_pattern_export({pattern("p", 0.5f)})), "0");
    EXPECT_FALSE(fs::exists(outside));
}

// The store's readers leave out what is not a regular file of the store: a link (to a pattern
// outside, or to /dev/zero), a FIFO, and a file over the bound; the rest still reads.
TEST_F(PatternStore, LinksSpecialFilesAndOversizedFilesAreLeftOut) {
    store(pattern("a", 0.5f));
    put(home_ / "outside.json", write_behavior_pattern(pattern("outside", 0.5f)));
    fs::create_symlink(home_ / "outside.json", patterns() / "outside.json");
    fs::create_symlink("/dev/zero", patterns() / "zero.json");
    ASSERT_EQ(::mkfifo((patterns() / "fifo.json").c_str(), 0600), 0);
    put(patterns() / "big.json", "{");
    fs::resize_file(patterns() / "big.json", kMaxPatternFileBytes + 1);
    // Only a's file loads, and get_patterns gives the same single pattern in compact form.
    EXPECT_EQ(ids(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(*get_patterns(env), "[" + json::encode_compact(pattern("a", 0.5f)) + "]");
}

TEST_F(PatternStore, ImportStopsAtTheFirstFailedWrite) {
    // A name longer than the file system allows makes the write fail, for root too.
    std::string data = write_pattern_export({pattern("first", 0.5f), pattern(std::string(300, 'x'), 0.5f),
                                             pattern("never", 0.5f)});
    auto r = import_patterns(env, data);
    ASSERT_FALSE(r.ok());
    // The reply carries the system's message for the failed write; "first" stays written and
    // "never" is not written.
    EXPECT_EQ(r.error(), "File name too long");
    EXPECT_EQ(ids(), (std::vector<std::string>{"first"}));
}

// Delete removes only the file named by the id: y, kept in x.json, stays; unknown or refused ids
// answer null and touch nothing; a directory at the id's path is an error and is left in place.
TEST_F(PatternStore, DeletePattern) {
    store(pattern("a", 0.5f));
    store(pattern("y", 0.5f), "x.json");
    EXPECT_EQ(*delete_pattern(env, "a"), "null");
    EXPECT_FALSE(entry_exists(patterns() / "a.json"));
    EXPECT_EQ(*delete_pattern(env, "unknown"), "null");
    EXPECT_EQ(*delete_pattern(env, "y"), "null");
    EXPECT_TRUE(entry_exists(patterns() / "x.json"));
    EXPECT_EQ(*delete_pattern(env, "../x"), "null");
    EXPECT_EQ(*delete_pattern(env, std::string("x\0", 2)), "null");
    EXPECT_TRUE(entry_exists(patterns() / "x.json"));

    fs::create_directories(patterns() / "d.json");
    auto r = delete_pattern(env, "d");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Is a directory");
    EXPECT_TRUE(fs::is_directory(patterns() / "d.json"));
}

// Task type and dominant app must match with exact case, so b's "coding" stays; c matches but
// stays, since it is stored as other.json rather than c.json.
TEST_F(PatternStore, DeleteGroupMatchesExactly) {
    BehaviorPattern a = pattern("a", 0.5f);
    a.task_type = "Coding";
    a.dominant_app = "Code";
    BehaviorPattern b = a;
    b.id = "b";
    b.task_type = "coding";
    BehaviorPattern c = a;
    c.id = "c";
    store(a);
    store(b);
    store(c, "other.json");
    EXPECT_EQ(*delete_pattern_group(env, "Coding", "Code"), "null");
    EXPECT_EQ(ids(), (std::vector<std::string>{"b", "c"}));
}

}  // namespace
}  // namespace pv::test
