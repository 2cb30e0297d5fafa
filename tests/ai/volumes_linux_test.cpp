/*
 * Checks Linux volume discovery. mountinfo text is parsed with its octal escapes, only local disk
 * filesystem types are kept, each device counts once, and sizes come from an injected query.
 * Queries that fail or report a size of zero drop the volume. It also checks that statvfs_size
 * counts all free blocks, and that MemTotal is read from meminfo text.
 */
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/linux/system_info_linux.hpp"

namespace pv::test {
namespace {

using platform::linux_impl::FsSize;
using platform::linux_impl::is_local_disk_filesystem;
using platform::linux_impl::parse_meminfo_total;
using platform::linux_impl::parse_mountinfo;
using platform::linux_impl::qualifying_volumes;
using platform::linux_impl::statvfs_size;

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

// A desktop's mount table: the root disk, its second mount, a home disk whose path holds a
// space, a network share and an optical disc with far more free space, RAM and pseudo
// filesystems.
const char* const kMountInfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "24 22 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:2 - sysfs sysfs rw\n"
    "25 22 0:5 / /dev rw,nosuid,relatime shared:8 - devtmpfs udev rw,size=8131212k\n"
    "26 22 0:24 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1631236k\n"
    "27 22 8:17 / /home/user/My\\040Files rw,relatime shared:30 - btrfs /dev/sdb1 rw\n"
    "28 22 0:50 / /mnt/share rw,relatime shared:40 - nfs4 nas:/export rw,vers=4.2\n"
    "29 22 11:0 / /media/cdrom ro,relatime shared:41 - iso9660 /dev/sr0 ro\n"
    "30 22 8:2 /srv /srv rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "31 22 0:60 / /mnt/sshfs rw,relatime shared:42 - fuse.sshfs host: rw\n"
    "32 22 0:61 / /mnt/smb rw,relatime - cifs //host/share rw\n"
    "33 22 0:62 / /tmp rw,relatime - ramfs ramfs rw\n";

// Answers from a fixed path-to-size map, with an absent path standing for a failed query. It
// records every asked path in order, so a test can prove which mounts were queried.
struct FakeStatFs {
    std::map<std::string, FsSize> sizes;
    std::vector<std::string> asked;
    std::optional<FsSize> operator()(const std::string& path) {
        asked.push_back(path);
        auto it = sizes.find(path);
        if (it == sizes.end()) return std::nullopt;
        return it->second;
    }
};

TEST(LinuxVolumes, OnlyLocalDiskFilesystemsCountEachOnceAtItsFirstPath) {
    FakeStatFs fs;
    fs.sizes = {{"/", {100 * GiB, 50 * GiB}},
                {"/srv", {100 * GiB, 50 * GiB}},
                {"/home/user/My Files", {900 * GiB, 30 * GiB}},
                {"/mnt/share", {100000 * GiB, 10000 * GiB}},
                {"/media/cdrom", {GiB, GiB}},
                {"/run", {2 * GiB, 2 * GiB}}};
    // std::ref hands over this very fake, so the paths it records land in fs.asked and not in a
    // copy.
    auto volumes = qualifying_volumes(kMountInfo, std::ref(fs));

    // Only two survive. /srv shares device 8:2 with / and is dropped as a second mount, with the
    // first path winning. The home path's \040 is decoded to a space. nfs4, cifs, fuse.sshfs,
    // iso9660, ramfs, tmpfs and the pseudo filesystems never reach the query.
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].mount_path, "/");
    EXPECT_EQ(volumes[0].free_bytes, 50 * GiB);
    EXPECT_EQ(volumes[1].mount_path, "/home/user/My Files");
    // Network, optical, RAM and pseudo filesystems are never even queried: a hung network
    // mount would block the survey.
    EXPECT_EQ(fs.asked, (std::vector<std::string>{"/", "/home/user/My Files"}));
}

TEST(LinuxVolumes, FailedOrEmptySizeQueriesDropTheVolume) {
    FakeStatFs fs;
    // "/" is absent from the map, so its query fails, and the home disk reports a total of 0, so
    // both volumes are dropped. Empty mountinfo text gives nothing either.
    fs.sizes = {{"/home/user/My Files", {0, 0}}};  // "/" fails, the home disk has no size
    EXPECT_TRUE(qualifying_volumes(kMountInfo, std::ref(fs)).empty());
    EXPECT_TRUE(qualifying_volumes("", std::ref(fs)).empty());
}

TEST(LinuxVolumes, MountinfoLinesAreParsedWithEscapesAndOptionalFields) {
    // \011, \012 and \134 decode to tab, newline and backslash. Optional fields before " - " are
    // skipped. A line without that separator, and the garbage line, are skipped whole. The last
    // line is parsed even without a trailing newline.
    auto entries = parse_mountinfo(
        "40 22 8:3 / /a\\011b\\012c\\134d rw shared:1 master:2 - xfs /dev/sda3 rw\n"
        "garbage line\n"
        "41 22 8:4 / /no-separator rw shared:1 xfs /dev/sda4 rw\n"
        "42 22 8:5 / /e rw - vfat /dev/sdc1 rw");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].device, "8:3");
    EXPECT_EQ(entries[0].mount_path, "/a\tb\nc\\d");
    EXPECT_EQ(entries[0].fs_type, "xfs");
    EXPECT_EQ(entries[1].mount_path, "/e");
    EXPECT_EQ(entries[1].fs_type, "vfat");
}

TEST(LinuxVolumes, FilesystemTypes) {
    // fuseblk and overlay count as local disks, while fuse.sshfs, squashfs and the empty type do
    // not.
    for (const char* t : {"ext4", "btrfs", "xfs", "vfat", "exfat", "ntfs3", "fuseblk", "overlay"}) {
        EXPECT_TRUE(is_local_disk_filesystem(t)) << t;
    }
    for (const char* t : {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs", "9p", "iso9660", "udf",
                          "tmpfs", "ramfs", "devtmpfs", "proc", "sysfs", "cgroup2", "squashfs",
                          ""}) {
        EXPECT_FALSE(is_local_disk_filesystem(t)) << t;
    }
}

TEST(LinuxVolumes, FreeSpaceCountsAllFreeBlocksNotOnlyTheUsersShare) {
    // A path that does not exist gives no size. The total is f_blocks * f_frsize, and free space
    // is expected to be f_bfree (all free blocks), not f_bavail.
    EXPECT_FALSE(statvfs_size("/no/such/path/anywhere").has_value());
    auto size = statvfs_size("/");
    struct statvfs st {};
    ASSERT_TRUE(size.has_value());
    ASSERT_EQ(::statvfs("/", &st), 0);
    EXPECT_EQ(size->total_bytes, std::uint64_t{st.f_blocks} * st.f_frsize);
    // Most root filesystems keep blocks for the administrator; there, all free blocks are
    // counted. Other builds write meanwhile, so compare against half the reserved gap.
    if (st.f_bfree == st.f_bavail) GTEST_SKIP() << "no reserved blocks on /";
    const double all_free = double(st.f_bfree) * st.f_frsize;
    const double gap = double(st.f_bfree - st.f_bavail) * st.f_frsize;
    // A tolerance of half the reserved gap still tells f_bfree from f_bavail, while allowing for
    // writes made between the two calls.
    EXPECT_NEAR(double(size->free_bytes), all_free, gap / 2);
}

TEST(LinuxMemory, MemTotalOfMeminfo) {
    // The MemTotal value is in kB and is multiplied by 1024; the other lines are ignored. A
    // missing MemTotal line or a missing number gives no value.
    EXPECT_EQ(parse_meminfo_total("MemFree:  100 kB\nMemTotal:       16318460 kB\n"),
              std::uint64_t{16318460} * 1024);
    EXPECT_EQ(parse_meminfo_total("MemFree: 100 kB\n"), std::nullopt);
    EXPECT_EQ(parse_meminfo_total("MemTotal: kB\n"), std::nullopt);
}

}  // namespace
}  // namespace pv::test
