// A FIFO or a device where the door expects its log or a data file: the real door never blocks
// on it and treats it as a file that cannot be opened, with the messages it has for that.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/harness/process_harness.h"
#include "tests/harness/session_harness.h"

namespace {

DoorProcess::Options in(const TempDirectory &dir) {
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    options.directory = dir.path();
    return options;
}

// Quits from the main menu; returns the exit code.
int quit(DoorProcess &door) {
    door.send("Q");
    if (!door.wait_for_visible("Press [ENTER] to continue")) return -2;
    door.send("\r");
    return door.wait_exit(10000);
}

// The log file is a FIFO that nobody reads: opening it for writing used to block start-up for
// good. The session runs without a log, and nothing is written into the FIFO.
TEST(FifoAndDeviceFiles, AFifoAsTheLogFileIsALogThatCannotBeOpened) {
    TempDirectory dir;
    dir.write("DOOR.SYS", sample_door_sys());
    dir.write("JXV30.CFG", "LogFileName " + dir.file("NODE.LOG") + "\n");
    ASSERT_EQ(mkfifo(dir.file("NODE.LOG").c_str(), 0600), 0);
    DoorProcess door(in(dir));
    ASSERT_TRUE(door.wait_for_visible(MENU_BOX)) << "start-up blocked on the FIFO";
    EXPECT_EQ(quit(door), 0);
    // A reader now would find nothing written.
    int fd = open(dir.file("NODE.LOG").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    char byte;
    EXPECT_EQ(read(fd, &byte, 1), 0);
    close(fd);
}

// A device or a FIFO in a data file's place is a file that cannot be opened: the question file
// gives the picker's first notice, the user file the start-up message and exit code 1. (A
// device used to be read and written as a data file: /dev/null took the caller's record.)
TEST(FifoAndDeviceFiles, ADeviceOrFifoAsADataFileIsAFileThatCannotBeOpened) {
    struct Case {
        const char *name;
        const char *file;
        bool fifo; // else a link to /dev/null
        const char *message;
        int exit_code;
    } cases[] = {
        {"question file a FIFO", "JXV30.QST", true, "No questions have been created so far.", 0},
        {"question file a device", "JXV30.QST", false, "No questions have been created so far.", 0},
        {"user file a FIFO", "JXV30.US1", true,
         "Unable to access user file. File may be locked or full.", 1},
        {"user file a device", "JXV30.US1", false,
         "Unable to access user file. File may be locked or full.", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        dir.write("DOOR.SYS", sample_door_sys());
        dir.write("JXV30.CFG", "\n");
        std::string path = dir.file(c.file);
        if (c.fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
        DoorProcess door(in(dir));
        if (c.exit_code == 0) {
            ASSERT_TRUE(door.wait_for_visible(MENU_BOX));
            size_t mark = door.output().size();
            door.send("V");
            EXPECT_TRUE(door.wait_for_visible(c.message, 10000, mark)) << door.output();
            door.send("\r");
            ASSERT_TRUE(door.wait_for_visible(MENU_BOX, 10000, mark));
            EXPECT_EQ(quit(door), 0);
        } else {
            EXPECT_TRUE(door.wait_for_visible(c.message)) << door.output();
            door.send("\r");
            EXPECT_EQ(door.wait_exit(10000), 1);
        }
        struct stat info {};
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(c.fifo ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode));
    }
}

// The configuration file named on the command line is a FIFO nobody writes, or a device that
// never ends: start-up used to block in the open for good, or read zeros for ever at full
// speed. Either is a configuration file that cannot be opened: the start-up failure's message
// and exit code at once, and the system log says why.
TEST(FifoAndDeviceFiles, AFifoOrDeviceAsTheConfigurationFileIsAStartUpFailure) {
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "/dev/zero");
        TempDirectory dir;
        dir.write("DOOR.SYS", sample_door_sys());
        std::string path = dir.file("NODE.CFG");
        if (fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        SyslogListener syslog(dir.file("syslog.sock"));
        DoorProcess::Options options;
        options.arguments = {"NODE.CFG"};
        options.directory = dir.path();
        options.environment = {syslog.environment()};
        DoorProcess door(options);
        EXPECT_TRUE(door.wait_for("Unable to access configuration file.")) << door.output();
        EXPECT_EQ(door.wait_exit(10000), 10);
        std::string logged = syslog.receive();
        EXPECT_NE(logged.find("Unable to access configuration file."), std::string::npos) << logged;
        EXPECT_NE(logged.find("\"NODE.CFG\": not a regular file"), std::string::npos) << logged;
    }
}

} // namespace
