// The real door's DOOR.SYS taken over during the session, as another local user can do in a
// BBS directory the BBS left writable: the name becomes a symbolic link to a file only root may
// read, or a FIFO. At the end of the call the door writes nothing anywhere (the file the link
// leads to keeps every byte, owner and mode; nothing goes into the FIFO, and the door does not
// block on it), leaves no temporary file behind, and its log says why.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/process_harness.h"

namespace {

std::vector<std::string> names_in(const std::string &directory) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DropFileSwapped, ALinkOrFifoInPlaceOfDoorSysGetsNothingAndTheLogSaysWhy) {
    const std::string SECRET = "root:only root may read or write this file\n";
    for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a symbolic link to a root-only file");
        TempDirectory dir;
        std::string bbs = dir.file("bbs"), secret = dir.file("secret");
        ASSERT_EQ(mkdir(bbs.c_str(), 0700), 0);
        ASSERT_EQ(chmod(bbs.c_str(), 0777), 0); // left writable by the BBS
        ASSERT_EQ(mkdir(secret.c_str(), 0700), 0);
        std::string target = dir.write("secret/shadow", SECRET);
        ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        struct stat before {};
        ASSERT_EQ(stat(target.c_str(), &before), 0);
        dir.write("bbs/DOOR.SYS", sample_door_sys());
        dir.write("JXV30.CFG", "LogFileName JXV30.LOG\n");

        DoorProcess::Options options;
        options.arguments = {"JXV30.CFG", "-D", bbs + "/DOOR.SYS"};
        options.directory = dir.path();
        DoorProcess door(options);
        ASSERT_TRUE(door.wait_for_visible(MENU_BOX)) << "the main menu";

        std::string name = bbs + "/DOOR.SYS";
        ASSERT_EQ(unlink(name.c_str()), 0);
        if (fifo)
            ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
        else
            ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);

        door.hang_up();
        EXPECT_EQ(door.wait_exit(5000), 1) << "the door ends on the lost carrier, unblocked";

        EXPECT_EQ(dir.read("secret/shadow"), SECRET);
        struct stat after {};
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        struct stat now {};
        ASSERT_EQ(lstat(name.c_str(), &now), 0);
        EXPECT_TRUE(fifo ? S_ISFIFO(now.st_mode) : S_ISLNK(now.st_mode));
        if (fifo) {
            int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(fd, 0);
            char byte;
            EXPECT_EQ(read(fd, &byte, 1), 0) << "nothing was written into the FIFO";
            close(fd);
        }
        EXPECT_EQ(names_in(bbs), std::vector<std::string>{"DOOR.SYS"})
            << "no temporary file is left";
        std::string log = dir.read("JXV30.LOG");
        EXPECT_NE(log.find("] Unable to write drop file back: the drop file was replaced\n"),
                  std::string::npos)
            << log;
    }
}

} // namespace
