/*
 * Checks how the OS version text is built. Windows text comes from a build string and a stored
 * major number, and Linux text from os-release contents and a kernel release. os_text picks one of
 * the two by the facts' family. Each table row goes through the builder, and the whole resulting
 * string is compared.
 */
#include <gtest/gtest.h>

#include <string>

#include "ai/os_text.hpp"

namespace pv::test {
namespace {

using ai::linux_os_text;
using ai::os_text;
using ai::parse_build_number;
using ai::windows_os_text;

using namespace std::string_literals;

// Either value may be absent, which models a registry value that could not be read.
struct WindowsCase {
    std::optional<std::string> build;
    std::optional<std::uint32_t> major;
    const char* expected;
};

TEST(OsText, WindowsFromTheTwoRegistryValues) {
    // A build that parses to at least 22000 gives 11 whatever the stored major says, while 21999
    // keeps 10. A build that does not parse (a leading space or minus, a trailing letter, a
    // doubled or lone plus, an empty string, a value past 32 bits) falls back to the stored major,
    // and 0 when that is absent too. The build is still shown as given, except that trailing NULs
    // are dropped; the "s" literal is what keeps those NULs in the string.
    const WindowsCase cases[] = {
        {"22631", 10, "Windows 11 (22631)"},  // the stored major says 10 on Windows 11
        {"22000", std::nullopt, "Windows 11 (22000)"},
        {"21999", 10, "Windows 10 (21999)"},
        {"19045", 10, "Windows 10 (19045)"},
        {std::nullopt, 10, "Windows 10 ()"},
        {std::nullopt, std::nullopt, "Windows 0 ()"},
        {"+22000", 10, "Windows 11 (+22000)"},
        {"22631\0\0"s, 10, "Windows 11 (22631)"},
        {"4294967296", 10, "Windows 10 (4294967296)"},  // beyond 32 bits: not a number
        {" 22000", 6, "Windows 6 ( 22000)"},
        {"22000a", 6, "Windows 6 (22000a)"},
        {"-22000", 6, "Windows 6 (-22000)"},
        {"++22000", 6, "Windows 6 (++22000)"},
        {"+", 6, "Windows 6 (+)"},
        {"", 6, "Windows 6 ()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.build.value_or("<none>"));
        EXPECT_EQ(windows_os_text(c.build, c.major), c.expected);
    }
}

// The largest 32-bit value parses, and one leading plus and leading zeros are accepted ("+007"
// gives 7). One past 32 bits gives no number, and so does an empty string.
TEST(OsText, BuildNumbers) {
    EXPECT_EQ(parse_build_number("4294967295"), 4294967295u);
    EXPECT_EQ(parse_build_number("+007"), 7u);
    EXPECT_EQ(parse_build_number("4294967296"), std::nullopt);
    EXPECT_EQ(parse_build_number(""), std::nullopt);
}

TEST(OsText, LinuxFromOsReleaseAndKernelRelease) {
    struct Case {
        std::optional<std::string> os_release;
        std::optional<std::string> kernel;
        const char* expected;
    };
    // The text is "Linux <VERSION_ID> (<kernel>)". The value may be in double or single quotes,
    // may end in CRLF, and may hold an escaped quote. MY_VERSION_ID does not match the key. A
    // missing or empty value gives 0, and a missing kernel gives empty parentheses.
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
         "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n",
         "6.1.0-18-amd64", "Linux 12 (6.1.0-18-amd64)"},
        {"NAME=Ubuntu\nVERSION_ID=22.04\n", "5.15.0-91-generic", "Linux 22.04 (5.15.0-91-generic)"},
        {"VERSION_ID='39'\r\n", "6.5.6", "Linux 39 (6.5.6)"},
        {"MY_VERSION_ID=\"7\"\nVERSION_ID=\"1\\\"2\"\n", "k", "Linux 1\"2 (k)"},
        {"NAME=\"Debian GNU/Linux\"\nID=debian\n", "6.6.0", "Linux 0 (6.6.0)"},  // testing: no id
        {"VERSION_ID=\"\"\n", "6.6.0", "Linux 0 (6.6.0)"},
        {std::nullopt, std::nullopt, "Linux 0 ()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(linux_os_text(c.os_release, c.kernel), c.expected);
    }
}

// Both the build and os_release are filled in, so the text follows the family field alone; the
// Linux check reuses the same facts after switching the family.
TEST(OsText, FactsChooseTheirPlatformsText) {
    platform::OsVersionFacts f;
    f.family = platform::OsFamily::Windows;
    f.build_number = "22631";
    f.os_release = "VERSION_ID=12\n";
    EXPECT_EQ(os_text(f), "Windows 11 (22631)");
    f.family = platform::OsFamily::Linux;
    f.kernel_release = "6.1.0-18-amd64";
    EXPECT_EQ(os_text(f), "Linux 12 (6.1.0-18-amd64)");
}

}  // namespace
}  // namespace pv::test
