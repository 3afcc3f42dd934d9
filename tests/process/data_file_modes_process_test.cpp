// The files the real door creates in its data directory (the question file, the user file and
// the log) are never writable by other users, whatever the umask it was started with (000 is
// what some BBS daemons run with); the group's permission follows the umask, so nodes that run
// as different users of one group still share them.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/harness/process_harness.h"

namespace {

TEST(DataFileModes, NoDataFileOrLogIsWritableByOthersWhateverTheUmask) {
    for (mode_t mask : {mode_t{000}, mode_t{002}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE("umask 0" + std::to_string(mask >> 6 & 7) + std::to_string(mask >> 3 & 7) +
                     std::to_string(mask & 7));
        TempDirectory dir;
        dir.write("DOOR.SYS", sample_door_sys());
        dir.write("JXV30.CFG", "LogFileName JXV30.LOG\n");

        DoorProcess::Options options;
        options.arguments = {"JXV30.CFG"};
        options.directory = dir.path();
        mode_t previous = umask(mask); // the door inherits it
        DoorProcess door(options);
        umask(previous);
        Caller caller{door};
        ASSERT_TRUE(caller.expect(MENU_BOX)) << door.output();
        // A question added: the question file is created.
        caller.type("A");
        ASSERT_TRUE(caller.expect("Enter Your Question (blank line cancels)"));
        caller.type("Modes?\r");
        ASSERT_TRUE(caller.expect("Enter Possible Answers (blank line when done)"));
        caller.type("yes\rno\r\r");
        ASSERT_TRUE(caller.expect("Should voters be able to add their own options? (Y/n) "));
        caller.type("n");
        ASSERT_TRUE(caller.expect("Do you wish to save this new question? (Y/n) "));
        caller.type("y");
        ASSERT_TRUE(caller.expect(MENU_BOX));
        caller.type("Q");
        ASSERT_TRUE(caller.expect("Press [ENTER] to continue"));
        caller.type("\r");
        ASSERT_EQ(door.wait_exit(10000), 0);

        for (const char *file : {"JXV30.QST", "JXV30.US1", "JXV30.LOG"}) {
            SCOPED_TRACE(file);
            struct stat info {};
            ASSERT_EQ(stat(dir.file(file).c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & S_IWOTH, 0u) << "writable by every user";
            EXPECT_EQ(info.st_mode & 0777, 0664u & ~mask);
        }
    }
}

} // namespace
