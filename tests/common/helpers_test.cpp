/*
 * Checks common helpers: Unicode lowercasing, case-blind matching, UTF-8 and UTF-16 cutting and
 * repair, app names taken from window titles, Z85 and Base64 codecs, and time texts that do not
 * depend on the locale. It also checks private atomic file writes, setting a file aside, and
 * bounded reads that refuse links, special files and files over the bound.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "common/codecs.hpp"
#include "common/files.hpp"
#include "common/text.hpp"
#include "common/time_format.hpp"

namespace pv::test {
namespace {

TEST(Text, LowerCaseContainsAndCuts) {
    // Sigma becomes σ even at the end of a word, so the lowercasing ignores a letter's position.
    EXPECT_EQ(pv::to_lower("ΣΑΣ Hello ÄÖ"), "σασ hello äö");  // no final-sigma context
    EXPECT_EQ(pv::to_lower("İ"), "i\xCC\x87");                // full mapping: two characters
    EXPECT_TRUE(pv::equals_ignore_case("ÉCOLE", "école"));
    EXPECT_TRUE(pv::contains("anything", ""));
    EXPECT_TRUE(pv::contains("research", "search"));
    EXPECT_FALSE(pv::contains("", "a"));
    // Cuts count bytes but never split a character. é takes two bytes, so a 2-byte cut keeps only
    // "a". € takes three, so 5 bytes keep one €.
    EXPECT_EQ(pv::cut_utf8("aé", 2), "a");
    EXPECT_EQ(pv::cut_utf8("aé", 3), "aé");
    EXPECT_EQ(pv::cut_utf8("€€", 5), "€");
    // 😀 takes two UTF-16 units, so the length is 4, and a 2-unit cut keeps only "a" rather than
    // half of the pair.
    EXPECT_EQ(pv::cut_utf16_units("a😀b", 2), "a");
    EXPECT_EQ(pv::utf16_length("a😀b"), 4u);
    // An invalid byte becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(pv::make_valid_utf8("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(Text, AppNameFromTitle) {
    struct Case {
        const char* title;
        const char* app;
    } cases[] = {
        {"Inbox - Mail - Web Browser ", "Web Browser"},
        {"notes.txt - Editor", "Editor"},
        {"No separator", "No separator"},
        {"dash-without-spaces", "dash-without-spaces"},
        {"", ""},
        {"Doc - - Editor", "- Editor"},  // pieces do not overlap
        {"a - - - - b", "- b"},
        {"Report -  - Editor", "Editor"},
        {"A -B", "A -B"},
        {"Draft - ", ""},
        {" - ", ""},
        {"Mail - \u00a0Editor\u2003", "Editor"},  // no-break and em spaces
        {"\u00a0", ""},
        {"x - \xFF ", "\xFF"},  // a byte that is no character stops the trim
    };
    // The name is the piece after the last " - ", trimmed of Unicode spaces. Separators are found
    // from the left without overlapping, so "Doc - - Editor" gives "- Editor". An empty last piece
    // gives an empty name rather than the whole title.
    for (const auto& c : cases) EXPECT_EQ(pv::app_name_from_title(c.title), c.app) << c.title;
    // Rejects "Program Manager" and the program's own name, while an ordinary name like "Editor"
    // counts as a user app.
    EXPECT_FALSE(pv::is_user_app_name("Program Manager"));
    EXPECT_FALSE(pv::is_user_app_name("Parvolin"));
    EXPECT_TRUE(pv::is_user_app_name("Editor"));
}

TEST(Codecs, Z85AndBase64) {
    const unsigned char hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    // Z85 turns each 4 bytes into 5 characters, so 8 bytes give 10. The 16 Base64 input bytes
    // leave one byte over, hence the "==" padding.
    EXPECT_EQ(pv::z85_encode(hello, 8), "HelloWorld");
    auto back = pv::z85_decode("HelloWorld");
    ASSERT_TRUE(back);
    EXPECT_EQ(std::vector<unsigned char>(hello, hello + 8), *back);
    EXPECT_EQ(pv::base64_encode(std::string_view("any carnal pleas")), "YW55IGNhcm5hbCBwbGVhcw==");
    EXPECT_EQ(pv::base64_decode("YW55IGNhcm5hbCBwbGVhcw==").value(), "any carnal pleas");
    EXPECT_FALSE(pv::base64_decode("not base64!"));
}

TEST(TimeFormat, LocalTimeTextsInEnglishWhateverTheLocale) {
    // Adopts the environment's locale, so a locale-dependent month name or format would make the
    // checks below fail.
    std::setlocale(LC_ALL, "");  // whatever the environment says must not change the texts
    const pv::LocalTime t{2024, 12, 5, 12, 0, 0, 123};
    EXPECT_EQ(pv::format_display_date(t), "05 Dec 2024, 12:00");
    EXPECT_EQ(pv::format_default_task_title(t), "Task — 05 Dec 2024 12:00");
    // Year, month, day, hour, minute and second are followed by the milliseconds padded to three
    // digits, so 7 ms becomes "007".
    EXPECT_EQ(pv::format_id_stamp(t), "20241205120000123");
    EXPECT_EQ(pv::format_session_folder(t), "20241205_120000");
    EXPECT_EQ(pv::format_id_stamp({2024, 1, 2, 3, 4, 5, 7}), "20240102030405007");
}

TEST(Files, AtomicWriteKeepAsideAndPrivateFolders) {
    namespace fs = std::filesystem;
    // The process id in the folder name keeps test runs that happen at the same time apart.
    fs::path dir = fs::temp_directory_path() / ("pv-files-" + std::to_string(::getpid()));
    pv::create_private_dirs(dir / "a" / "b");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a" / "b").c_str(), &st), 0);
    // Created folders are private (0700), and files written atomically are 0600. Writing into a
    // folder that does not exist at 709 fails, since no folders are made there.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::path f = dir / "a" / "b" / "store.json";
    ASSERT_TRUE(pv::write_file_atomic(f, "one"));
    ASSERT_TRUE(pv::write_file_atomic(f, "two"));
    EXPECT_EQ(pv::read_file(f).value(), "two");
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Setting a file aside renames it to a name that starts with "store.json.bad-", leaving the
    // original path empty.
    pv::keep_aside(f);
    EXPECT_FALSE(fs::exists(f));
    int aside = 0;
    for (auto& e : fs::directory_iterator(dir / "a" / "b"))
        if (e.path().filename().string().rfind("store.json.bad-", 0) == 0) ++aside;
    EXPECT_EQ(aside, 1);
    EXPECT_FALSE(pv::write_file_atomic(dir / "missing" / "x", "y"));
    fs::remove_all(dir);
}

// Links, special files and oversized files: each refused at once with its error number, and
// nothing of a link's target read; the store reader follows a link to a regular file only.
TEST(Files, BoundedReadsRefuseLinksSpecialFilesAndOversizedFiles) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("pv-bounded-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    ASSERT_TRUE(pv::write_file_atomic(dir / "outside.txt", "secret"));
    ASSERT_TRUE(pv::write_file_atomic(dir / "ten.txt", "0123456789"));
    fs::create_symlink(dir / "outside.txt", dir / "link.txt");
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink(dir / "fifo", dir / "fifo_link");
    // The fifo is made after the link that points to it, which means a link may be created before
    // its target exists.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::size_t bound;
        int no_follow_err;  // 0: reads
        int store_err;
    };
    // The bound includes the file's length: 10 bytes read under a bound of 10, and EFBIG under 9.
    // The no-follow reader refuses any link with ENOENT. The store reader follows a link to a
    // regular file, but not to /dev/zero or a fifo. Folders give EISDIR in both readers.
    for (const Case& c : {Case{"ten.txt", 10, 0, 0}, Case{"ten.txt", 9, EFBIG, EFBIG},
                          Case{"link.txt", 100, ENOENT, 0}, Case{"zero", 100, ENOENT, ENOENT},
                          Case{"fifo", 100, ENOENT, ENOENT}, Case{"fifo_link", 100, ENOENT, ENOENT},
                          Case{"folder", 100, EISDIR, EISDIR}, Case{"missing", 100, ENOENT, ENOENT}}) {
        SCOPED_TRACE(c.name);
        for (bool store : {false, true}) {
            int err = 0;
            auto r = store ? pv::read_store_file(dir / c.name, c.bound, &err)
                           : pv::read_file_no_follow(dir / c.name, c.bound, &err);
            int want = store ? c.store_err : c.no_follow_err;
            EXPECT_EQ(r.ok(), want == 0) << store;
            if (want != 0) {
                EXPECT_EQ(err, want) << store;
                // The error text must be exactly the text os_error_text gives for that error
                // number.
                EXPECT_EQ(r.error(), pv::os_error_text(want));
            }
        }
    }
    EXPECT_EQ(pv::read_file_no_follow(dir / "ten.txt", 10).value(), "0123456789");
    // The bound of 6 is exactly the length of the target's contents, so the followed link reads in
    // full.
    EXPECT_EQ(pv::read_store_file(dir / "link.txt", 6).value(), "secret");
    // /proc files report no size: the bound still holds while reading.
    EXPECT_TRUE(pv::read_file_no_follow("/proc/self/status", 1 << 20).ok());
    int err = 0;
    // The file reports no size, so the 10-byte bound is enforced while reading, and EFBIG is the
    // result.
    EXPECT_FALSE(pv::read_file_no_follow("/proc/self/status", 10, &err).ok());
    EXPECT_EQ(err, EFBIG);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pv::test
