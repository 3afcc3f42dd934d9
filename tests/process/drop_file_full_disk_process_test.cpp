// The real door on a full disk: its DOOR.SYS lies on a small tmpfs that is filled up, so the
// write-back at the end of the call finds no room. The BBS's file stays byte for byte as it
// was, nothing else is left on the disk, and the log says why. The tmpfs is mounted in a mount
// namespace of the test's own, which goes with the test process; without the right to make
// one (not root, or no mount namespaces) the test is skipped.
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

std::string door_sys_text() {
    std::vector<std::string> lines(31, "0");
    lines[0] = "COM1:";
    lines[1] = "38400";
    lines[4] = "38400";
    lines[9] = "ANN ONE";
    lines[18] = "60";
    lines[19] = "GR";
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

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

TEST(FullDisk, DoorSysStaysWholeAndTheLogSaysWhy) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace: " << strerror(errno);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << strerror(errno);

    TempDirectory dir;
    std::string disk = dir.file("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "tmpfs not mountable: " << strerror(errno);

    const std::string door_sys = door_sys_text();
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
    EXPECT_TRUE(door.wait_for_visible("\xDD \xFA\xDE")) << "the main menu";
    door.hang_up();
    EXPECT_EQ(door.wait_exit(5000), 1);

    std::string log = dir.read("JXV30.LOG");
    EXPECT_NE(log.find("  Unable to write drop file back: No space left on device\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(dir.read("disk/DOOR.SYS"), door_sys);
    EXPECT_EQ(names_in(disk), (std::vector<std::string>{"DOOR.SYS", "filler"}));
    umount2(disk.c_str(), MNT_DETACH);
}

} // namespace
