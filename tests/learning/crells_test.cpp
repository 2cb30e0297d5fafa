/*
 * Tests the stored list of Crell entries. read_crells and write_crells load and save the list
 * file, while load_crells and delete_crell are the command forms called through a CallEnv.
 * delete_crell removes an entry's session folder along with its entries. Each test runs in a
 * TempHome whose sessions folder holds real session folders made by the fixture. The tests pin the
 * written text, refuse a whole file for one bad element, keep an unreadable file aside before
 * replacing it, and check that deletion never removes anything but a plainly named session folder.
 */
#include <gtest/gtest.h>

#include "core/app_state.hpp"
#include "core/command.hpp"
#include "learning/crell_commands.hpp"
#include "learning/crells.hpp"
#include "temp_home.hpp"

namespace pv::test {
namespace {

using learning::Crell;
using learning::crells_path;
using learning::delete_crell;
using learning::load_crells;
using learning::read_crells;
using learning::write_crell_list;
using learning::write_crells;

namespace fs = std::filesystem;

class Crells : public TempHome {
protected:
    core::AppState state;
    Runtime runtime;
    core::CallEnv env{state, desktop, runtime, nullptr};

    fs::path sessions() { return desktop.data.sessions_dir(); }
    // Makes a session folder with an events.jsonl inside, so a removed folder and a kept one can
    // be told apart by that file.
    fs::path session(const std::string& name) {
        fs::path dir = sessions() / name;
        fs::create_directories(dir);
        put(dir / "events.jsonl", "{}");
        return dir;
    }
    Crell crell(std::string id, const fs::path& dir) {
        return Crell{std::move(id), "Title", "05 Mar 2025, 09:07", 3, dir.string()};
    }
    // Lists the copies delete_crell leaves when it replaces a file it could not read.
    std::vector<fs::path> bad_files() {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(data()))
            if (e.path().filename().string().rfind("crells.json.bad-", 0) == 0) out.push_back(e.path());
        return out;
    }
};

// The command form is compact in declared key order; the file form indents by two spaces and
// writes an empty list as [].
TEST(CrellForms, CompactAndFile) {
    Crell c{"a", "b", "c", 3, "d"};
    EXPECT_EQ(serialize_crell(c), R"({"id":"a","title":"b","date":"c","screenshots_count":3,"session_dir":"d"})");
    EXPECT_EQ(write_crell_list({}), "[]");
    EXPECT_EQ(write_crell_list({c}),
              "[\n  {\n    \"id\": \"a\",\n    \"title\": \"b\",\n    \"date\": \"c\",\n"
              "    \"screenshots_count\": 3,\n    \"session_dir\": \"d\"\n  }\n]");
}

// A title with a multi-byte dash and escaped quotes, and a count at the uint64 maximum, must
// survive a read and a write with the file's bytes unchanged.
TEST_F(Crells, RoundTripByteForByteAndLoad) {
    std::string text = write_crell_list({Crell{"2", "T\u2014\"q\"", "05 Mar 2025, 09:07", 0, "/x"},
                                         Crell{"1", "t", "28 Feb 2025, 18:30", 18446744073709551615u, "/y"}});
    put(crells_path(desktop.data), text);
    auto list = read_crells(desktop.data);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].screenshots_count, 18446744073709551615u);
    write_crells(desktop.data, list);
    EXPECT_EQ(get(crells_path(desktop.data)), text);
    EXPECT_EQ(*load_crells(env), "[" + serialize_crell(list[0]) + "," + serialize_crell(list[1]) + "]");
}

// One bad element empties the whole list rather than being skipped, so the missing-count case also
// drops the good first element. An element in array form and an unknown key are still read.
TEST_F(Crells, WholeFileReadsEmptyOnOneBadElement) {
    const std::string good = R"({"id":"a","title":"b","date":"c","screenshots_count":3,"session_dir":"d"})";
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;
    } cases[] = {
        {"good", "[" + good + "]", 1},
        {"array element", R"([["a","b","c",3,"d"]])", 1},
        {"extra key read", R"([{"id":"a","x":1,"title":"b","date":"c","screenshots_count":3,"session_dir":"d"}])", 1},
        {"missing count", "[" + good + R"(,{"id":"a","title":"b","date":"c","session_dir":"d"}])", 0},
        {"negative count", R"([{"id":"a","title":"b","date":"c","screenshots_count":-1,"session_dir":"d"}])", 0},
        {"fractional count", R"([{"id":"a","title":"b","date":"c","screenshots_count":1.5,"session_dir":"d"}])", 0},
        {"duplicate key", R"([{"id":"a","id":"b","title":"b","date":"c","screenshots_count":3,"session_dir":"d"}])", 0},
        {"empty text", "", 0},
        {"object", "{}", 0},
    };
    for (const Case& c : cases) {
        put(crells_path(desktop.data), c.text);
        EXPECT_EQ(read_crells(desktop.data).size(), c.count) << c.name;
    }
}

// Deleting with no file returns null and leaves an empty list file behind.
TEST_F(Crells, DeleteWithoutFileWritesEmptyList) {
    EXPECT_EQ(*delete_crell(env, "x"), "null");
    EXPECT_EQ(get(crells_path(desktop.data)), "[]");
    EXPECT_EQ(*load_crells(env), "[]");
}

// Of two entries with id a, only the first one's folder is removed, yet both entries go. An
// unknown id leaves the file's bytes as they were.
TEST_F(Crells, DeleteRemovesFirstFolderAndEveryEntry) {
    fs::path one = session("20250305_090000");
    fs::path two = session("20250305_100000");
    fs::path keep = session("20250305_110000");
    write_crells(desktop.data, {crell("a", one), crell("b", keep), crell("a", two)});
    EXPECT_EQ(*delete_crell(env, "a"), "null");
    EXPECT_FALSE(fs::exists(one));
    EXPECT_TRUE(fs::exists(two));
    EXPECT_TRUE(fs::exists(keep));
    auto list = read_crells(desktop.data);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "b");

    std::string before = get(crells_path(desktop.data));
    EXPECT_EQ(*delete_crell(env, "unknown"), "null");
    EXPECT_EQ(get(crells_path(desktop.data)), before);
    // The folder is gone already: the entry still goes.
    fs::remove_all(keep);
    EXPECT_EQ(*delete_crell(env, "b"), "null");
    EXPECT_EQ(get(crells_path(desktop.data)), "[]");
}

// Each entry names something other than a plainly named session folder: outside paths, relative
// and empty ones, the root, the home, data and sessions folders, paths through . or .., a symlink,
// a file, and paths cut by a NUL. Every delete still returns null and drops its entry, while the
// outside folder, the real session, the link and the file all remain.
TEST_F(Crells, DeleteNeverRemovesAnythingOutsideTheSessionsFolder) {
    fs::path outside = home_ / "outside";
    fs::create_directories(outside / "inner");
    fs::path real = session("20250305_090000");
    fs::create_directory_symlink(outside, sessions() / "link");
    put(sessions() / "file", "x");
    std::vector<std::string> dirs = {
        outside.string(),
        (outside / "inner").string(),
        ".",
        "..",
        "",
        "/",
        home_.string(),
        data().string(),
        sessions().string(),
        sessions().string() + "/",
        (sessions() / "20250305_090000" / "..").string(),
        (sessions() / "." / "20250305_090000").string(),
        (sessions() / "link").string(),
        (sessions() / "link" / "inner").string(),
        (sessions() / "file").string(),
        "Parvolin/sessions/20250305_090000",
        // A NUL ends the path the system sees: these name the sessions folder and a real session.
        sessions().string() + "/" + std::string(1, '\0'),
        (sessions() / "20250305_090000").string() + std::string(1, '\0') + "x",
    };
    std::vector<Crell> list;
    for (std::size_t i = 0; i < dirs.size(); ++i) list.push_back(Crell{std::to_string(i), "t", "d", 0, dirs[i]});
    write_crells(desktop.data, list);
    for (std::size_t i = 0; i < dirs.size(); ++i) EXPECT_EQ(*delete_crell(env, std::to_string(i)), "null");
    EXPECT_TRUE(fs::exists(outside / "inner"));
    EXPECT_TRUE(fs::exists(real / "events.jsonl"));
    EXPECT_TRUE(fs::is_symlink(sessions() / "link"));
    EXPECT_TRUE(fs::exists(sessions() / "file"));
    EXPECT_EQ(get(crells_path(desktop.data)), "[]");
}

// A file that does not parse is copied to a crells.json.bad- file with its bytes intact before the
// empty list replaces it.
TEST_F(Crells, UnreadableFileIsKeptAsideBeforeItIsReplaced) {
    put(crells_path(desktop.data), "[{\"id\":");
    EXPECT_EQ(*delete_crell(env, "x"), "null");
    auto bad = bad_files();
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(get(bad[0]), "[{\"id\":");
    EXPECT_EQ(get(crells_path(desktop.data)), "[]");
    // A readable file is replaced without a copy.
    EXPECT_EQ(*delete_crell(env, "x"), "null");
    EXPECT_EQ(bad_files().size(), 1u);
}

}  // namespace
}  // namespace pv::test
