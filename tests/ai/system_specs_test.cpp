/*
 * Checks survey_system against a fake source and against the live Linux source. Memory is rounded
 * down to whole GiB and picks the recommended text and vision models by byte thresholds. Disk is
 * the largest free space among the volumes that have a size. The JSON reply carries six keys in
 * alphabetical order. The live test compares the memory figure with the kernel's own sysinfo.
 */
#include <sys/sysinfo.h>

#include <gtest/gtest.h>

#include <memory>

#include "ai/system_specs.hpp"
#include "ai/fake_system_info.hpp"
#include "common/json.hpp"
#include "platform/linux/system_info_linux.hpp"

namespace pv::test {
namespace {

using ai::survey_system;

// Sizes are built from 2^30 bytes. The expected ram_gb is the byte count shifted right by 30,
// rounded down: 16 GiB less 300 MiB gives 15.
constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

struct RowCase {
    const char* what;
    std::optional<std::uint64_t> memory_bytes;
    std::uint64_t ram_gb;
    const char* model;
    const char* reason;
    const char* vision;
};

TEST(SystemSpecs, RecommendationFollowsExactByteThresholds) {
    // Tiers switch exactly at 8, 16 and 32 GiB, and one byte under a boundary stays in the lower
    // tier. Memory that cannot be read counts as 0 and gets the lightest tier.
    const RowCase cases[] = {
        {"unreadable memory", std::nullopt, 0, "qwen3.5:0.8b", "Lightweight \u2014 works on any PC",
         "moondream"},
        {"8 GiB less one byte", 8 * GiB - 1, 7, "qwen3.5:0.8b",
         "Lightweight \u2014 works on any PC", "moondream"},
        {"exactly 8 GiB", 8 * GiB, 8, "phi4-mini", "Good for 8GB RAM", "llava:7b"},
        {"a little under 16 GiB", 16 * GiB - 300 * 1024 * 1024, 15, "phi4-mini", "Good for 8GB RAM",
         "llava:7b"},
        {"exactly 16 GiB", 16 * GiB, 16, "llama3.3:8b", "Best balance for 16GB RAM", "llava:7b"},
        {"32 GiB less one byte", 32 * GiB - 1, 31, "llama3.3:8b", "Best balance for 16GB RAM",
         "llava:7b"},
        {"exactly 32 GiB", 32 * GiB, 32, "llama3.3:70b", "Most powerful \u2014 great for 32GB+ RAM",
         "llava:13b"},
        {"1 TiB", 1024 * GiB, 1024, "llama3.3:70b", "Most powerful \u2014 great for 32GB+ RAM",
         "llava:13b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystemInfo info;
        info.memory = c.memory_bytes;
        auto s = survey_system(info);
        EXPECT_EQ(s.ram_gb, c.ram_gb);
        EXPECT_EQ(s.recommended_model, c.model);
        EXPECT_EQ(s.recommended_reason, c.reason);
        EXPECT_EQ(s.vision_model, c.vision);
    }
}

TEST(SystemSpecs, ReplyHasSixKeysInAlphabeticalOrderWithEmDashes) {
    FakeSystemInfo info;
    info.memory = 4 * GiB;
    // 50 GiB plus one byte short of a GiB is still reported as 50, since disk space is rounded
    // down too.
    info.volume_list = {{"/", 100 * GiB, 50 * GiB + GiB - 1}};
    EXPECT_EQ(system_specs_json(survey_system(info)),
              "{\"disk_gb\":50,\"os\":\"linux\",\"ram_gb\":4,\"recommended_model\":\"qwen3.5:0.8b\","
              "\"recommended_reason\":\"Lightweight \xE2\x80\x94 works on any PC\","
              "\"vision_model\":\"moondream\"}");
}

TEST(SystemSpecs, DiskIsTheLargestFreeSpaceOfVolumesWithASize) {
    FakeSystemInfo info;
    info.volume_list = {{"/", 500 * GiB, 20 * GiB},
                        {"/data", 2000 * GiB, 700 * GiB + 5},
                        {"/broken", 0, 9000 * GiB},
                        {"/boot", GiB, GiB / 2}};
    // /broken has 9000 GiB free but a total of 0, so it is skipped. /data gives 700 because its
    // extra 5 bytes round away. An empty volume list gives 0.
    EXPECT_EQ(survey_system(info).disk_gb, 700u);

    info.volume_list.clear();
    EXPECT_EQ(survey_system(info).disk_gb, 0u);
}

TEST(SystemSpecs, OsNamesThePlatformTheProgramRunsOn) {
    FakeSystemInfo info;
    // A default fake reports the linux family; only setting the family changes the os text.
    EXPECT_EQ(survey_system(info).os, "linux");
    info.os_family = platform::OsFamily::Windows;
    EXPECT_EQ(survey_system(info).os, "windows");
}

// The real machine: the figures are the kernel's, whatever this machine has.
TEST(SystemSpecs, LiveSurveyMatchesTheKernelsMemoryFigure) {
    platform::linux_impl::LinuxSystemInfo info;
    struct sysinfo si {};
    ASSERT_EQ(::sysinfo(&si), 0);
    // totalram is widened before it is multiplied by mem_unit, so the product cannot overflow a
    // narrower unsigned long. The shift by 30 rounds down in the same way as ram_gb.
    std::uint64_t expected = (std::uint64_t{si.totalram} * si.mem_unit) >> 30;

    auto reply = json::parse(system_specs_json(survey_system(info)));
    ASSERT_TRUE(reply.ok()) << reply.error();
    const auto* ram = reply->find("ram_gb");
    ASSERT_NE(ram, nullptr);
    EXPECT_EQ(ram->text, std::to_string(expected));
    EXPECT_EQ(reply->find("os")->text, "linux");
    // Checks that disk_gb is encoded as an integer; its value depends on this machine, so it is
    // not compared.
    EXPECT_TRUE(reply->find("disk_gb")->integer);
    EXPECT_EQ(reply->members.size(), 6u);
}

}  // namespace
}  // namespace pv::test
