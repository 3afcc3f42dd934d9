// Whole visits of a caller to the real door, started as BBS software on Linux starts it: on a
// cooked pseudo-terminal with a DOOR.SYS, or on an inherited telnet socket with DOOR32.SYS or
// -HANDLE. The caller adds a question, votes, looks at the results and quits; the test checks
// what the caller saw and the data files left behind.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/harness/process_harness.h"

namespace {

uint16_t u16(const std::string &bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

TEST(CallerVisit, AddVoteViewQuitOnACookedPty) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "SysopName Jack Sysop\nViewUnanswered Yes\n");
    dir.write("DOOR.SYS", sample_door_sys("JOHN DOE", "\n"));
    DoorProcess::Options options;
    options.arguments = {dir.file("JXV30.CFG")};
    options.directory = dir.path();
    DoorProcess door(options);
    Caller caller{door};

    ASSERT_TRUE(caller.expect(MENU_BOX)) << door.output();
    caller.type("A");
    ASSERT_TRUE(caller.expect("Enter Your Question (blank line cancels)"));
    caller.type("Best editor?\r");
    ASSERT_TRUE(caller.expect("Enter Possible Answers (blank line when done)"));
    caller.type("vi\r");
    caller.type("emacs\r");
    caller.type("\r");
    ASSERT_TRUE(caller.expect("Should voters be able to add their own options? (Y/n) "));
    caller.type("y");
    ASSERT_TRUE(caller.expect("Do you wish to save this new question? (Y/n) "));
    caller.type("y");
    ASSERT_TRUE(caller.expect(MENU_BOX));

    caller.type("V");
    ASSERT_TRUE(caller.expect("1. Best editor?"));
    caller.type("1");
    ASSERT_TRUE(caller.expect("Enter answer number, [A] to add your own response, [Q] to quit: "));
    caller.type("2\r");
    ASSERT_TRUE(caller.expect("emacs                           1      100%"));
    caller.type("\r");
    ASSERT_TRUE(caller.expect("You have voted on all the questions."));
    caller.type("\r");
    ASSERT_TRUE(caller.expect(MENU_BOX));

    caller.type("S");
    ASSERT_TRUE(caller.expect("1. Best editor?"));
    caller.type("1");
    ASSERT_TRUE(caller.expect("Question created by [=- John Doe -=] on "));
    caller.type("\r");
    ASSERT_TRUE(caller.expect("[Q]uit."));
    caller.type("q");
    ASSERT_TRUE(caller.expect(MENU_BOX));
    caller.type("Q");
    ASSERT_TRUE(caller.expect("Press [ENTER] to continue"));
    caller.type("\r");
    EXPECT_EQ(door.wait_exit(10000), 0);

    // No byte reached the caller twice: the door turned the BBS's cooked pty raw, so the pty
    // did not echo the caller's keys back.
    EXPECT_EQ(door.output().find("Best editor?\r\n"), std::string::npos);
    // The pty is the caller's link and the door's controlling terminal: no sysop screen is
    // drawn on it.
    EXPECT_EQ(door.output().find("\x1b[?1049h"), std::string::npos);

    std::string questions = dir.read("JXV30.QST");
    ASSERT_EQ(questions.size(), 1107u);
    EXPECT_EQ(questions.substr(0, 13), std::string("Best editor?\0", 13));
    EXPECT_EQ(questions.substr(71, 3), std::string("vi\0", 3));
    EXPECT_EQ(questions.substr(102, 6), std::string("emacs\0", 6));
    EXPECT_EQ(u16(questions, 1001), 2); // answer count
    EXPECT_EQ(u16(questions, 1003), 0); // votes for vi
    EXPECT_EQ(u16(questions, 1005), 1); // votes for emacs
    EXPECT_EQ(u16(questions, 1063), 1); // total
    EXPECT_EQ(questions[1065], 1);      // own answers allowed
    EXPECT_EQ(questions[1066], 0);      // not deleted
    EXPECT_EQ(questions.substr(1067, 9), std::string("John Doe\0", 9));

    std::string users = dir.read("JXV30.US1");
    ASSERT_EQ(users.size(), 736u);
    EXPECT_EQ(users.substr(0, 9), std::string("John Doe\0", 9));
    EXPECT_EQ(users[36], 1);
    EXPECT_EQ(users[37], 0);

    std::string log = dir.read("JXV30.LOG");
    EXPECT_NE(log.find("] User adding questions: Best editor?\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] User has voted on 1 question(s)\n"), std::string::npos);
}

TEST(CallerVisit, TelnetSocketFromDoor32Sys) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "\n");
    // Comm type 2 (telnet) on descriptor 3, as a BBS hands over the caller's raw connection;
    // -TELNET says that the door owns the telnet layer.
    dir.write("door32.sys",
              "2\r\n3\r\n38400\r\nThe Board 1.0\r\n7\r\nJane Roe\r\nJR\r\n20\r\n45\r\n"
              "1\r\n1\r\n");
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG", "-TELNET"};
    options.directory = dir.path();
    options.link = DoorProcess::Link::socket;
    options.socket_fd_in_child = 3;
    DoorProcess door(options);
    ASSERT_TRUE(door.wait_for(MENU_BOX, 10000)) << door.output();
    // A telnet client's negotiation is not a key; Q and then Enter as CR NUL.
    door.send("\xFF\xFB\x01\xFF\xFD\x03");
    door.send("Q");
    ASSERT_TRUE(door.wait_for_visible("Press [ENTER] to continue", 10000));
    door.send(std::string("\r\0", 2));
    EXPECT_EQ(door.wait_exit(10000), 0);
    EXPECT_NE(dir.read("JXV30.LOG").find("Jane Roe entering door"), std::string::npos);
    // Started like a daemon's child, without a terminal: the console is headless and the
    // caller receives the door's bytes only.
    EXPECT_EQ(door.output().find("\x1b[?1049h"), std::string::npos);
}

TEST(CallerVisit, HandleOptionAndHangUpOnTheSocket) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR.SYS", sample_door_sys("JANE ROE"));
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG", "-HANDLE", "5"};
    options.directory = dir.path();
    options.link = DoorProcess::Link::socket;
    options.socket_fd_in_child = 5;
    DoorProcess door(options);
    ASSERT_TRUE(door.wait_for(MENU_BOX, 10000)) << door.output();
    door.hang_up();
    EXPECT_EQ(door.wait_exit(3000), 1);
    EXPECT_NE(dir.read("JXV30.LOG").find("] Carrier lost, exiting door\n"), std::string::npos);
    std::string written = dir.read("DOOR.SYS");
    EXPECT_NE(written.find("JANE ROE\r\n"), std::string::npos) << written;
}

TEST(CallerVisit, BadHandleIsAStartUpFailure) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR.SYS", sample_door_sys("JANE ROE", "\n"));
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG", "-HANDLE", "77"};
    options.directory = dir.path();
    DoorProcess door(options);
    EXPECT_EQ(door.wait_exit(10000), 10); // the start-up failure code
    EXPECT_NE(door.output().find("Unable to access serial port, cannot continue."),
              std::string::npos)
        << door.output();
}

TEST(CallerVisit, TwoNodesShareTheQuestionFile) {
    TempDirectory dir;
    dir.write("JXV30.CFG", "\n");
    TempDirectory node1, node2;
    node1.write("DOOR.SYS", sample_door_sys("ANN ONE", "\n"));
    node2.write("DOOR.SYS", sample_door_sys("BOB TWO", "\n"));
    auto options = [&](const TempDirectory &node) {
        DoorProcess::Options o;
        o.arguments = {"JXV30.CFG", "-D", node.path()};
        o.directory = dir.path();
        return o;
    };
    DoorProcess first(options(node1));
    DoorProcess second(options(node2));
    Caller ann{first}, bob{second};
    ASSERT_TRUE(ann.expect(MENU_BOX));
    ASSERT_TRUE(bob.expect(MENU_BOX));

    ann.type("A");
    ASSERT_TRUE(ann.expect("Enter Your Question"));
    ann.type("Tea or coffee?\rTea\rCoffee\r\r");
    ASSERT_TRUE(ann.expect("(Y/n) "));
    ann.type("n");
    ASSERT_TRUE(ann.expect("(Y/n) "));
    ann.type("y");
    ASSERT_TRUE(ann.expect(MENU_BOX));

    // Bob sees Ann's question at once and votes while Ann is still in the door.
    bob.type("V");
    ASSERT_TRUE(bob.expect("1. Tea or coffee?"));
    bob.type("1");
    ASSERT_TRUE(bob.expect("[Q] to quit: "));
    bob.type("2\r");
    ASSERT_TRUE(bob.expect("Coffee                          1      100%"));

    ann.type("V");
    ASSERT_TRUE(ann.expect("1. Tea or coffee?"));
    ann.type("1");
    ASSERT_TRUE(ann.expect("[Q] to quit: "));
    ann.type("1\r");
    ASSERT_TRUE(ann.expect("Coffee                          1       50%"));

    first.signal(SIGHUP);
    second.signal(SIGTERM);
    EXPECT_EQ(first.wait_exit(3000), 1);
    EXPECT_EQ(second.wait_exit(3000), 1);
    std::string questions = dir.read("JXV30.QST");
    ASSERT_EQ(questions.size(), 1107u);
    EXPECT_EQ(u16(questions, 1003), 1);
    EXPECT_EQ(u16(questions, 1005), 1);
    EXPECT_EQ(u16(questions, 1063), 2);
    EXPECT_EQ(dir.read("JXV30.US1").size(), 2u * 736u);
}

} // namespace
