// Start-up of the real door as a BBS starts it: the node choice, the time cap, the locked
// speed, COM0, running without a drop file, the start-up failures, and the drop file written
// back at the end. The door runs on a cooked pseudo-terminal; the test plays the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <map>
#include <ctime>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "session/door_control.h"
#include "session/log.h"
#include "tests/harness/process_harness.h"
#include "tests/harness/session_harness.h"

namespace {

std::string door_sys(const std::string &line1, const std::string &line5, int minutes,
                     const std::string &end = "\n") {
    std::vector<std::string> lines = {line1,
                                      "2400",
                                      "8",
                                      "1",
                                      line5,
                                      "Y",
                                      "Y",
                                      "Y",
                                      "Y",
                                      "JOHN DOE",
                                      "Anytown",
                                      "555-1212",
                                      "555-1213",
                                      "SECRET",
                                      "100",
                                      "5",
                                      "01/01/26",
                                      std::to_string(minutes * 60),
                                      std::to_string(minutes),
                                      "GR",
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
                                      "9999"};
    std::string text;
    for (const auto &line : lines)
        text += line + end;
    return text;
}

// The door's standard output as written: the cooked terminal turns each "\n" into "\r\n".
std::string without_cr(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Quits from the main menu: Q, then Enter at the quit screen's pause.
int quit_door(DoorProcess &door) {
    if (!door.wait_for("\x1b[", 10000)) return -2;
    door.send("Q");
    if (!door.wait_for("ENTER", 10000)) return -3;
    door.send("\r");
    return door.wait_exit(10000);
}

class StartUp : public ::testing::Test {
  protected:
    TempDirectory dir;
    DoorProcess::Options options(std::vector<std::string> arguments,
                                 std::vector<std::string> environment = {}) {
        DoorProcess::Options o;
        o.arguments = std::move(arguments);
        o.directory = dir.path();
        o.environment = std::move(environment);
        return o;
    }
};

// The node decides which DORINFOn.DEF the door looks for: with only DORINFO<n>.DEF present the
// door starts only when it has chosen node n.
TEST_F(StartUp, TaskWinsOverNodeWinsOverCommandLine) {
    const std::string dorinfo = "The Board\nJACK\nSYSOP\nCOM1\n2400 BAUD,N,8,1\n0\nJOHN\nDOE\n"
                                "Anytown\n1\n100\n60\n";
    struct Case {
        std::string config;
        std::vector<std::string> environment;
        int node;
    } cases[] = {
        {"Node 5\n", {"TASK=3"}, 3},
        {"Node 5\n", {}, 5},
        {"; no node here\n", {}, 2},
    };
    for (const Case &c : cases) {
        for (int n : {2, 3, 5})
            unlink(dir.file("DORINFO" + std::to_string(n) + ".DEF").c_str());
        dir.write("JXV30.CFG", c.config);
        dir.write("DORINFO" + std::to_string(c.node) + ".DEF", dorinfo);
        DoorProcess door(options({"JXV30.CFG", "-N", "2"}, c.environment));
        EXPECT_EQ(quit_door(door), 0) << "node " << c.node << ": " << door.output();
    }
    // And a node that finds no DORINFO file of its own does not start.
    unlink(dir.file("DORINFO2.DEF").c_str());
    dir.write("DORINFO4.DEF", dorinfo);
    DoorProcess door(options({"JXV30.CFG", "-N", "2"}));
    EXPECT_EQ(door.wait_exit(10000), 10);
    EXPECT_NE(door.output().find("Unable to read door information (drop) file."),
              std::string::npos);
}

// A remote session on the same terminal: the terminal is the caller's link, so no sysop
// screen is drawn on it (the counterpart of the COM0 run below).
TEST_F(StartUp, Com1UsesTheTerminalAsTheCallersLink) {
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR.SYS", door_sys("COM1:", "2400", 60));
    DoorProcess door(options({"JXV30.CFG"}));
    EXPECT_EQ(quit_door(door), 0) << door.output();
    EXPECT_EQ(door.output().find("\x1b[?1049h"), std::string::npos);
}

TEST_F(StartUp, MaximumDoorTimeCapsAndGivesTheRestBack) {
    dir.write("JXV30.CFG", "MaximumDoorTime 30\n");
    dir.write("DOOR.SYS", door_sys("COM1:", "2400", 120));
    DoorProcess door(options({"JXV30.CFG"}));
    EXPECT_EQ(quit_door(door), 0) << door.output();
    std::vector<std::string> lines = lines_of(dir.read("DOOR.SYS"));
    ASSERT_EQ(lines.size(), 31u);
    // Less than a minute passed: the caller keeps all 120 minutes.
    EXPECT_EQ(lines[18], "120");
    EXPECT_EQ(lines[17], "7200");
}

TEST_F(StartUp, LockedSpeedDoesNotChangeTheDropFilesSpeed) {
    dir.write("JXV30.CFG", "LockedBPS 19200\n");
    dir.write("DOOR.SYS", door_sys("COM1:", "2400", 60));
    DoorProcess door(options({"JXV30.CFG"}));
    EXPECT_EQ(quit_door(door), 0) << door.output();
    std::vector<std::string> lines = lines_of(dir.read("DOOR.SYS"));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[4], "2400");
}

TEST_F(StartUp, DropFileWithCrLfKeepsItsLineEnds) {
    dir.write("JXV30.CFG", "\n");
    dir.write("door.sys", door_sys("COM1:", "N", 60, "\r\n"));
    DoorProcess door(options({"JXV30.CFG"}));
    EXPECT_EQ(quit_door(door), 0) << door.output();
    std::string written = dir.read("door.sys");
    EXPECT_NE(written.find("COM1:\r\n2400\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\r\nN\r\n"), std::string::npos);
    EXPECT_FALSE(dir.exists("DOOR.SYS"));
}

TEST_F(StartUp, NoDropFileIsAStartUpFailure) {
    dir.write("JXV30.CFG", "\n");
    DoorProcess door(options({"JXV30.CFG"}));
    EXPECT_EQ(door.wait_exit(10000), 10);
    EXPECT_NE(door.output().find("JXVoTe v3.0: Unable to read door information (drop) file."),
              std::string::npos)
        << door.output();
    EXPECT_NE(door.output().find("Use the -HELP command line option for help, or -LOCAL for "
                                 "local mode."),
              std::string::npos);
}

TEST_F(StartUp, MissingConfigurationFileIsAStartUpFailure) {
    DoorProcess door(options({"nosuch.cfg"}));
    EXPECT_EQ(door.wait_exit(10000), 10);
    EXPECT_NE(door.output().find("JXVoTe v3.0: Unable to access configuration file."),
              std::string::npos)
        << door.output();
}

// Each start-up failure ends with its own code and leaves its reason in the system log (here a
// socket of the test's own, named by JXVOTE_SYSLOG_SOCKET; this machine has no journal), with
// the file named and escaped, and nothing of a drop file's contents.
TEST_F(StartUp, StartUpFailuresGoToTheSystemLog) {
    const std::string here = dir.path();
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> files;
        int code;
        std::string stdout_text;
        std::string logged;
    } cases[] = {
        {"no configuration file",
         {"nosuch.cfg"},
         {},
         10,
         "JXVoTe v3.0: Unable to access configuration file.\n",
         "Unable to access configuration file. \"nosuch.cfg\": No such file or directory. "
         "Current directory \"" +
             here + "\"."},
        {"no drop file",
         {"JXV30.CFG"},
         {{"JXV30.CFG", "\n"}},
         10,
         "JXVoTe v3.0: Unable to read door information (drop) file.\n",
         "Unable to read door information (drop) file. (node 1) No drop file was found in the "
         "current directory \"" +
             here + "\"."},
        // (Its node line, 77, is not the node start-up chose: nothing of it is logged.)
        {"a drop file that does not read",
         {"JXV30.CFG"},
         {{"JXV30.CFG", "\n"}, {"DOOR.SYS", "COM1:\n\x1b]0;pwned\x07\n8\n77\n"}},
         10,
         "JXVoTe v3.0: Unable to read door information (drop) file.\n",
         "Unable to read door information (drop) file. (node 1) \"DOOR.SYS\" was found but could "
         "not be read as a drop file."},
        {"control bytes in the configuration file's name",
         {"jxv\x1b[2J\x07.cfg"},
         {},
         10,
         "JXVoTe v3.0: Unable to access configuration file.\n",
         "Unable to access configuration file. \"jxv\\x1B[2J\\x07.cfg\": No such file or "
         "directory."},
        {"a configuration file name too long for the system",
         {std::string(5000, 'c')},
         {},
         10,
         "JXVoTe v3.0: Unable to access configuration file.\n",
         "Unable to access configuration file. \"" + std::string(512, 'c') +
             "...\": File name too long."},
        {"a descriptor that is not open",
         {"JXV30.CFG", "-HANDLE", "57"},
         {{"JXV30.CFG", "\n"}, {"DOOR.SYS", door_sys("COM1:", "2400", 60)}},
         10,
         "JXVoTe v3.0: Unable to access serial port, cannot continue.\n",
         "Unable to access serial port, cannot continue. (node 1, the caller's line: descriptor "
         "57)"},
        // A command-line error keeps its code 1 and is logged too.
        {"a missing parameter",
         {"JXV30.CFG", "-N"},
         {},
         1,
         "Missing parameter for option: -N\n",
         "Missing parameter for option: -N"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *name : {"JXV30.CFG", "DOOR.SYS"})
            unlink(dir.file(name).c_str());
        for (const auto &file : c.files)
            dir.write(file.first, file.second);
        SyslogListener syslog(dir.file("syslog"));
        DoorProcess door(options(c.arguments, {syslog.environment()}));
        EXPECT_EQ(door.wait_exit(10000), c.code);
        EXPECT_EQ(without_cr(door.output()).find(c.stdout_text), 0u) << door.output();
        std::string message = syslog.receive();
        std::string tag = "JXVoTe[" + std::to_string(door.pid()) + "]: ";
        ASSERT_NE(message.find(tag), std::string::npos) << message;
        EXPECT_EQ(message.substr(message.find(tag) + tag.size()).rfind(c.logged, 0), 0u) << message;
        EXPECT_EQ(message.find('\x1b'), std::string::npos) << "no raw control byte";
        EXPECT_EQ(message.find("pwned"), std::string::npos) << "no drop-file bytes";
        EXPECT_EQ(syslog.receive(200), "") << "one message per failure";
    }
}

TEST_F(StartUp, SpeedAndPortOnTheCommandLineNeedNoDropFile) {
    dir.write("JXV30.CFG", "\n");
    DoorProcess door(
        options({"JXV30.CFG", "-B", "38400", "-P", "COM1", "-USERNAME", "Ann", "Caller"}));
    EXPECT_EQ(quit_door(door), 0) << door.output();
    EXPECT_NE(dir.read("JXV30.LOG").find("Ann Caller entering door"), std::string::npos);
}

TEST_F(StartUp, HelpOptionPrintsTheDoorsHelp) {
    DoorProcess door(options({"JXV30.CFG", "-?"}));
    EXPECT_EQ(door.wait_exit(10000), 1);
    EXPECT_NE(door.output().find("AVALIABLE COMMAND LINE OPTIONS "), std::string::npos);
    EXPECT_NE(door.output().find("-reset = resets the door files"), std::string::npos);
}

// The session's header carries today's date with the whole year and the node the drop file
// gave (line 4 of DOOR.SYS here).
TEST_F(StartUp, QuitLogsTheSession) {
    dir.write("JXV30.CFG", "\n");
    std::string drop = door_sys("COM1:", "2400", 60);
    drop.replace(drop.find("\n8\n1\n"), 5, "\n8\n7\n");
    dir.write("DOOR.SYS", drop);
    time_t before = time(nullptr);
    DoorProcess door(options({"JXV30.CFG"}, {"TZ=UTC"}));
    EXPECT_EQ(quit_door(door), 0) << door.output();
    time_t after = time(nullptr);
    auto header = [](time_t when) {
        struct tm utc {};
        gmtime_r(&when, &utc);
        char date[40];
        strftime(date, sizeof date, "%a %d %b %Y", &utc);
        return "\n----------  " + std::string(date) + ", JXVoTe v3.0, node 7\n";
    };
    std::string log = dir.read("JXV30.LOG");
    EXPECT_TRUE(log.rfind(header(before), 0) == 0 || log.rfind(header(after), 0) == 0)
        << log << "\nexpected: " << header(before);
    EXPECT_NE(log.find("] John Doe entering door\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] User has voted on 0 question(s)\n"), std::string::npos);
    EXPECT_NE(log.find("] Exiting door with errorlevel 0\n"), std::string::npos);
}

TEST_F(StartUp, HangUpIsCarrierLoss) {
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR.SYS", door_sys("COM1:", "2400", 60));
    DoorProcess door(options({"JXV30.CFG"}));
    ASSERT_TRUE(door.wait_for("\x1b[", 10000));
    door.hang_up();
    EXPECT_EQ(door.wait_exit(3000), 1);
    EXPECT_NE(dir.read("JXV30.LOG").find("] Carrier lost, exiting door\n"), std::string::npos);
}

TEST_F(StartUp, SighupIsCarrierLoss) {
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR.SYS", door_sys("COM1:", "2400", 60));
    DoorProcess door(options({"JXV30.CFG"}));
    ASSERT_TRUE(door.wait_for("\x1b[", 10000));
    door.signal(SIGHUP);
    EXPECT_EQ(door.wait_exit(3000), 1);
    EXPECT_NE(dir.read("JXV30.LOG").find("] Carrier lost, exiting door\n"), std::string::npos);
    EXPECT_EQ(lines_of(dir.read("DOOR.SYS")).size(), 31u) << "drop file written back";
}

// An interrupt from outside ends a local session in order too: the terminal is restored and
// the log closed. (On the sysop's terminal, in raw mode, Ctrl-C is a key and sends no signal.)
TEST_F(StartUp, InterruptEndsALocalSessionInOrder) {
    dir.write("JXV30.CFG", "\n");
    DoorProcess door(options({"JXV30.CFG", "-LOCAL", "-USERNAME", "Local", "Sysop"}));
    ASSERT_TRUE(door.wait_for_visible("(Q)", 10000)) << door.output();
    door.signal(SIGINT);
    EXPECT_EQ(door.wait_exit(3000), 1);
    std::string log = dir.read("JXV30.LOG");
    EXPECT_NE(log.find("] Local Sysop entering door\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] Carrier lost, exiting door\n"), std::string::npos) << log;
}

TEST_F(StartUp, ShortInactivityTimeoutHangsUpWithCodeFour) {
    dir.write("JXV30.CFG", "InactivityTimeout 2\n");
    dir.write("DOOR.SYS", door_sys("COM1:", "2400", 60));
    DoorProcess door(options({"JXV30.CFG"}));
    ASSERT_TRUE(door.wait_for("\x1b[", 10000));
    EXPECT_EQ(door.wait_exit(10000), 4);
    EXPECT_NE(door.output().find("Maximum user inactivity time has elapsed, please call again."),
              std::string::npos);
    EXPECT_NE(dir.read("JXV30.LOG")
                  .find("] User keyboard inactivity time limit exceeded, exiting door\n"),
              std::string::npos);
    EXPECT_EQ(lines_of(dir.read("DOOR.SYS")).size(), 31u) << "drop file written back";
}

// BBSDir and -D are used whole: a node's own DOOR.SYS at the end of a long path is found, and
// another caller's DOOR.SYS in the current directory is never taken instead. A path too long
// for the system is refused with the drop-file message, and the door looks nowhere else.
TEST_F(StartUp, LongDropFilePathsAreUsedWholeOrRefused) {
    // Another node's caller, in the directory the door runs in.
    std::string other = door_sys("COM1:", "2400", 60);
    other.replace(other.find("JOHN DOE"), 8, "EVE OTHER");
    dir.write("DOOR.SYS", other);
    // The node's own directory: a 100-character path.
    std::string node_dir = dir.path() + "/";
    node_dir += std::string(100 - node_dir.size(), 'n');
    ASSERT_EQ(node_dir.size(), 100u);
    ASSERT_EQ(mkdir(node_dir.c_str(), 0700), 0);
    const std::string own = door_sys("COM1:", "2400", 60);
    dir.write(node_dir.substr(dir.path().size() + 1) + "/DOOR.SYS", own);

    for (bool from_command_line : {false, true}) {
        SCOPED_TRACE(from_command_line ? "-D" : "BBSDir");
        unlink(dir.file("JXV30.LOG").c_str());
        dir.write("JXV30.CFG", from_command_line ? "\n" : "BBSDir " + node_dir + "\n");
        std::vector<std::string> arguments = {"JXV30.CFG"};
        if (from_command_line) arguments.insert(arguments.end(), {"-D", node_dir});
        DoorProcess door(options(arguments));
        EXPECT_EQ(quit_door(door), 0) << door.output();
        std::string log = dir.read("JXV30.LOG");
        EXPECT_NE(log.find("] John Doe entering door\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("Eve Other"), std::string::npos) << log;
    }

    // Too long for the system: the whole path beyond PATH_MAX, a name in it beyond NAME_MAX,
    // and a directory with no room left for a drop file's name.
    std::string no_room = "/nonexistent";
    while (no_room.size() < PATH_MAX - 8)
        no_room += "/" + std::string(std::min<size_t>(200, PATH_MAX - 9 - no_room.size()), 'r');
    struct Case {
        const char *name;
        std::string path;
    } too_long[] = {
        {"beyond PATH_MAX", "/" + std::string(PATH_MAX + 10, 'p')},
        {"a name beyond NAME_MAX", dir.path() + "/" + std::string(NAME_MAX + 1, 'q')},
        {"no room for the file name", no_room},
    };
    for (const Case &c : too_long) {
        for (bool from_command_line : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (from_command_line ? " (-D)" : " (BBSDir)"));
            unlink(dir.file("JXV30.LOG").c_str());
            dir.write("JXV30.CFG", from_command_line ? "\n" : "BBSDir " + c.path + "\n");
            std::vector<std::string> arguments = {"JXV30.CFG"};
            if (from_command_line) arguments.insert(arguments.end(), {"-D", c.path});
            SyslogListener syslog(dir.file("syslog"));
            DoorProcess door(options(arguments, {syslog.environment()}));
            EXPECT_EQ(door.wait_exit(10000), 10) << door.output();
            EXPECT_EQ(without_cr(door.output())
                          .find("JXVoTe v3.0: Unable to read door information (drop) file.\n"),
                      0u)
                << door.output();
            EXPECT_FALSE(dir.exists("JXV30.LOG")) << "no session with the other caller";
            EXPECT_NE(syslog.receive().find("The BBSDir or -D path is too long for the system (" +
                                            std::to_string(c.path.size()) + " characters)."),
                      std::string::npos);
        }
    }
    EXPECT_EQ(dir.read("DOOR.SYS"), other) << "the other caller's file untouched";
}

// A drop file read from COM0 opens no port: the door runs on the sysop's terminal with the
// caller's data from the drop file, and writes the drop file back at the end.
TEST_F(StartUp, Com0RunsLocallyWithTheCallersData) {
    dir.write("JXV30.CFG", "\n");
    dir.write("DOOR.SYS", door_sys("COM0:", "2400", 60));
    DoorProcess door(options({"JXV30.CFG"}));
    EXPECT_EQ(quit_door(door), 0) << door.output();
    std::string log = dir.read("JXV30.LOG");
    EXPECT_NE(log.find("] John Doe entering door\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("] Sysop entering door\n"), std::string::npos) << "no local login";
    // The sysop's screen is drawn on the terminal (the alternate screen of a terminal front
    // end), which a remote session on this terminal never does: it is the caller's link.
    EXPECT_NE(door.output().find("\x1b[?1049h"), std::string::npos);
    std::vector<std::string> lines = lines_of(dir.read("DOOR.SYS"));
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], "COM0:");
    EXPECT_EQ(lines[9], "JOHN DOE");
}

// A door that ends the program itself, past session_exit: the at-exit list still writes the
// drop file back and closes the log with "Exiting door", and the program keeps its own code.
TEST_F(StartUp, ProgramEndedDirectlyStillClosesTheSession) {
    dir.write("DOOR.SYS", door_sys("COM1:", "2400", 60));
    const std::string log_path = dir.file("JXV30.LOG");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        {
            ScriptedSession session;
            door_control.options &= static_cast<uint16_t>(~OPTION_NO_DROP_FILE);
            door_control.bps = 0; // the speed comes from the drop file
            copy_text(door_control.drop_file_path, dir.path().c_str());
            door_control.logging_disabled = 0;
            door_control.log_open_hook = log_open;
            copy_text(door_control.log_file_name, log_path.c_str());
            session.start();
            door_control.user_time_left = 45;
            // Ends inside the session's scope: nothing of the harness closes the session.
            std::exit(door_control.session_started && door_control.bps == 2400 ? 3 : 99);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the program's own exit code";
    std::string log = dir.read("JXV30.LOG");
    EXPECT_NE(log.find("] John Doe entering door\n"), std::string::npos) << log;
    ASSERT_GE(log.size(), 15u);
    EXPECT_EQ(log.substr(log.size() - 15), "] Exiting door\n") << log;
    std::vector<std::string> lines = lines_of(dir.read("DOOR.SYS"));
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[18], "45") << "the drop file is written back";
}

TEST_F(StartUp, DropInfoReportsAndTouchesNothing) {
    dir.write("JXV30.CFG", "\n");
    const std::string original = door_sys("COM1:", "2400", 60, "\r\n");
    dir.write("door.sys", original);
    DoorProcess door(options({"JXV30.CFG", "-DROPINFO"}));
    EXPECT_EQ(door.wait_exit(10000), 0);
    EXPECT_NE(door.output().find("door.sys"), std::string::npos) << door.output();
    EXPECT_NE(door.output().find("John Doe"), std::string::npos) << door.output();
    EXPECT_EQ(dir.read("door.sys"), original);
    EXPECT_FALSE(dir.exists("JXV30.LOG"));
}

} // namespace
