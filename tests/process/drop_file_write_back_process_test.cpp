// The real door writing its DOOR.SYS back at the end of a call: values the call did not change
// go back exactly as the BBS wrote them, and when the writes fail the file stays as it was.
//
// Failing writes: a small library preloaded into the door makes every write into the BBS's
// directory fail with ENOSPC (a door that truncated the file first would leave it empty).
//
// The full disk: DOOR.SYS lies on a small tmpfs that is filled up, so the write-back finds no
// room. The BBS's file stays byte for byte as it was, nothing else is left on the disk, and the
// log says why. The tmpfs is mounted in a mount namespace of the test's own, which goes with the
// test process; without the right to make one (not root, or no mount namespaces) that test is
// skipped.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/process_harness.h"

namespace {

// Fills the file system that holds `directory` with one file, until it takes no more.
void fill_up(const std::string &directory) {
    int fd = open((directory + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    char one = 'f';
    while (write(fd, &one, 1) > 0) {
    }
    close(fd);
}

std::vector<std::string> names_in(const std::string &directory) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A DOOR.SYS of 52 lines as a BBS may write it: calls beyond 16 bits, names in its own letter
// case, a speed style in lower case, a location the door cuts to 25 characters, seconds left
// that are not the minutes times 60. The caller leaves at once: nothing changed, and the file
// comes back byte for byte.
TEST(WriteBack, UnchangedDoorSysComesBackByteForByte) {
    std::vector<std::string> lines = {"COM1:",
                                      "38400",
                                      "8",
                                      "1",
                                      "n",
                                      "Y",
                                      "Y",
                                      "Y",
                                      "Y",
                                      "ann one",
                                      "A Very Long Location Name, Somewhere Far",
                                      "555-1212",
                                      "555-1213",
                                      "secret",
                                      "100",
                                      "70000",
                                      "01/01/26",
                                      "3599",
                                      "60",
                                      "gr",
                                      "24",
                                      "Y",
                                      "",
                                      "",
                                      "12/31/99",
                                      "1",
                                      "Y",
                                      "0",
                                      "0",
                                      "0",
                                      "9999",
                                      "07/04/76",
                                      "/bbs/main",
                                      "/bbs/gen",
                                      "ALICE SYSOP",
                                      "annie",
                                      "02:30",
                                      "y",
                                      "Y",
                                      "Y",
                                      "7",
                                      "0",
                                      "01/14/24",
                                      "14:05",
                                      "09:30",
                                      "99",
                                      "0",
                                      "1024",
                                      "2048",
                                      "a comment",
                                      "3",
                                      "17"};
    std::string door_sys;
    for (const std::string &line : lines)
        door_sys += line + "\r\n";
    TempDirectory dir;
    dir.write("JXV30.CFG", "");
    dir.write("DOOR.SYS", door_sys);

    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    options.directory = dir.path();
    DoorProcess door(options);
    EXPECT_TRUE(door.wait_for_visible(MENU_BOX)) << "the main menu";
    door.hang_up();
    EXPECT_EQ(door.wait_exit(5000), 1);
    EXPECT_NE(dir.read("JXV30.LOG").find("] Ann One entering door\n"), std::string::npos);
    EXPECT_EQ(dir.read("DOOR.SYS"), door_sys);
}

// Every write to the BBS's directory fails, as on a full disk or over a quota, injected into the
// real door at the system call: the BBS's DOOR.SYS stays as it was, byte for byte, and nothing
// else is left in its directory.
TEST(FailingWrites, DoorSysStaysWholeAndTheLogSaysWhy) {
#ifndef JX_FAILING_WRITES_LIBRARY
    GTEST_SKIP() << "no write-failing library in this build (sanitizers)";
#else
    TempDirectory dir;
    std::string bbs = dir.file("bbs");
    ASSERT_EQ(mkdir(bbs.c_str(), 0755), 0);
    const std::string door_sys = sample_door_sys();
    dir.write("bbs/DOOR.SYS", door_sys);
    dir.write("JXV30.CFG", "");

    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG", "-D", bbs + "/DOOR.SYS"};
    options.directory = dir.path();
    options.environment = {std::string("LD_PRELOAD=") + JX_FAILING_WRITES_LIBRARY,
                           "JX_FAILING_WRITES_DIR=" + bbs};
    DoorProcess door(options);
    EXPECT_TRUE(door.wait_for_visible(MENU_BOX)) << "the main menu";
    door.hang_up();
    EXPECT_EQ(door.wait_exit(5000), 1);

    std::string log = dir.read("JXV30.LOG");
    EXPECT_NE(log.find("] Unable to write drop file back: No space left on device\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(dir.read("bbs/DOOR.SYS"), door_sys);
    EXPECT_EQ(names_in(bbs), std::vector<std::string>{"DOOR.SYS"});
#endif
}

TEST(FullDisk, DoorSysStaysWholeAndTheLogSaysWhy) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace: " << strerror(errno);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << strerror(errno);

    TempDirectory dir;
    std::string disk = dir.file("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "tmpfs not mountable: " << strerror(errno);

    const std::string door_sys = sample_door_sys();
    int fd = open((disk + "/DOOR.SYS").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, door_sys.data(), door_sys.size()), static_cast<ssize_t>(door_sys.size()));
    close(fd);
    fill_up(disk);
    dir.write("JXV30.CFG", "");

    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG", "-D", disk + "/DOOR.SYS"};
    options.directory = dir.path();
    DoorProcess door(options);
    EXPECT_TRUE(door.wait_for_visible(MENU_BOX)) << "the main menu";
    door.hang_up();
    EXPECT_EQ(door.wait_exit(5000), 1);

    std::string log = dir.read("JXV30.LOG");
    EXPECT_NE(log.find("] Unable to write drop file back: No space left on device\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(dir.read("disk/DOOR.SYS"), door_sys);
    EXPECT_EQ(names_in(disk), (std::vector<std::string>{"DOOR.SYS", "filler"}));
    umount2(disk.c_str(), MNT_DETACH);
}

} // namespace
