// The sysop monitor against the real door: JXVoTe on a cooked pty as a BBS starts it (headless:
// the pty is its controlling terminal and the caller's link), JxVMon on a real terminal in tmux.
// The test plays both the caller (the pty) and the sysop (tmux keys and screen).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/harness/monitor_socket_place.h"
#include "tests/harness/process_harness.h"
#include "tests/harness/session_harness.h"
#include "tests/harness/tmux_pane.h"

namespace {

// The sysop can be paged all day (equal start and end), in the chat colours of the sample.
std::string configuration() {
    // The chat test depends on the two chat colours here, and the tests that read JXV30.LOG depend
    // on the log name. The text ends with a newline, so a test can append settings of its own, as
    // the DoorDir test does.
    std::string text = "SysopName Jack Sysop\nLogFileName JXV30.LOG\nInactivityTimeout 600\n"
                       "ViewUnanswered Yes\nChatUserColour Bright white on black\n"
                       "ChatSysopColour Bright red on black\nPageDuration 15\n";
    // Builds one line for each day, such as "SundayPagingHours 0:00 0:00". All seven are needed,
    // because the page must go through on whatever day the test runs.
    for (const char *day :
         {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
        text += std::string(day) + "PagingHours 0:00 0:00\n";
    return text;
}

// Rows are counted from 1, as on the screen, so row 24 is rows[23]. A number outside the captured
// rows gives false instead of reading past the vector, so a wait on a short capture simply tries
// again.
bool has_row(const std::vector<std::string> &rows, int number, const std::string &text) {
    return number >= 1 && number <= static_cast<int>(rows.size()) &&
           rows[number - 1].find(text) != std::string::npos;
}

// Gives each test a door that already waits at its main menu as node 1, with the data directory in
// `dir`. Ending the door is left to the test: by quit_at_menu(), by the hang-up key or by a
// signal.
class MonitoredNode : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip or a failed ASSERT during SetUp keeps the test body from running, so no test gets
        // to use `door` or `caller` while they are still null.
        if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
        monitor_program = built_program("JxVMon");
        ASSERT_EQ(access(monitor_program.c_str(), X_OK), 0) << monitor_program;
        start_door(dir.path());
    }

    // Both files must be complete before the door starts; each temporary stream is flushed and
    // closed at the end of its own statement. A second call replaces `door` and `caller`, so the
    // test quits the earlier door first. `caller` is built from `*door` and must be renewed
    // together with it.
    void start_door(const std::string &data_directory) {
        std::ofstream(data_directory + "/JXV30.CFG") << configuration();
        std::ofstream(data_directory + "/DOOR.SYS") << sample_door_sys("JOHN DOE", "\n");
        DoorProcess::Options options;
        options.arguments = {"JXV30.CFG"};
        options.directory = data_directory;
        door = std::make_unique<DoorProcess>(options);
        caller = std::make_unique<Caller>(Caller{*door});
        // The tests look for the node's socket or list the node right after this, without a wait
        // of their own, so the menu must be up before they go on.
        ASSERT_TRUE(caller->expect(MENU_BOX)) << door->output();
    }

    std::string monitor_command(const std::string &arguments,
                                const std::string &directory = "") const {
        // JxVMon gets no -D here and so works on the directory the shell has entered. A pane
        // offers only its screen, so the exit code is printed there as MON-EXIT, and the sleep
        // keeps the pane open long enough to read it and the last messages. An empty `directory`
        // means the fixture's own.
        return "cd '" + (directory.empty() ? dir.path() : directory) +
               "' && env LANG=C.UTF-8 LC_ALL=C.UTF-8 " + monitor_program + " " + arguments +
               "; echo MON-EXIT=$?; sleep 60";
    }

    // JxVMon attached to node 1, showing the menu and the status line.
    std::unique_ptr<TmuxPane> attach() {
        // The menu on row 21 and the status line on row 24 must both be there before a test
        // presses keys. The checks are EXPECTs because ASSERT cannot be used in a function that
        // returns a value; after a failure the caller still gets a valid pane.
        auto pane = std::make_unique<TmuxPane>(monitor_command("1"));
        EXPECT_TRUE(pane->started());
        EXPECT_TRUE(pane->wait_for([](const std::vector<std::string> &rows) {
            return has_row(rows, 21, "(Q)") && has_row(rows, 24, "[Node: 1]");
        })) << pane->dump();
        return pane;
    }

    // The caller quits at the menu; the door ends with 0.
    void quit_at_menu() {
        // Works only while the caller is at the main menu. Exit code 0 tells this ending from the
        // hang-up key's 2. A failed ASSERT leaves just this helper, and the calling test
        // continues.
        caller->type("Q");
        ASSERT_TRUE(caller->expect("Press [ENTER] to continue"));
        caller->type("\r");
        EXPECT_EQ(door->wait_exit(15000), 0);
    }

    // Members are destroyed in reverse order: `caller` goes before the `door` it was built from,
    // and the directory goes last, after the process that works in it.
    TempDirectory dir;
    std::string monitor_program;
    std::unique_ptr<DoorProcess> door;
    std::unique_ptr<Caller> caller;
};

// A node whose configuration moves it into its data directory (DoorDir) offers its monitor
// there: JxVMon -D on that directory lists it.
TEST(MonitoredDoorDir, TheNodeIsFoundFromTheDirectoryItMovedInto) {
    if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
    const std::string monitor_program = built_program("JxVMon");
    // The door starts in `start`, where its configuration and DOOR.SYS are, and DoorDir moves it
    // to `data`. The fixture is not used because it starts the door in the data directory itself,
    // which would not show whether the move counts.
    TempDirectory start, data;
    std::ofstream(start.path() + "/JXV30.CFG")
        << configuration() << "DoorDir " << data.path() << "\nBBSDir " << start.path() << "\n";
    std::ofstream(start.path() + "/DOOR.SYS") << sample_door_sys("JOHN DOE", "\n");
    DoorProcess::Options options;
    options.arguments = {"JXV30.CFG"};
    options.directory = start.path();
    DoorProcess door(options);
    Caller caller{door};
    ASSERT_TRUE(caller.expect(MENU_BOX)) << door.output();
    // JxVMon is told only about `data`. It can find the node there only if the node's socket was
    // placed by the directory the door moved into, not by the one it was started in.
    CommandResult list = run_command(monitor_program + " -D " + data.path());
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_NE(list.output.find("   1  John Doe"), std::string::npos) << list.output;
    caller.type("Q");
    ASSERT_TRUE(caller.expect("Press [ENTER] to continue"));
    caller.type("\r");
    EXPECT_EQ(door.wait_exit(), 0);
}

TEST_F(MonitoredNode, ListsTheNodeWithItsCaller) {
    const std::string socket = clean_environment_socket(dir.path(), 1);
    struct stat info {};
    // lstat() does not follow a symbolic link, so the socket check applies to the directory entry
    // itself.
    ASSERT_EQ(lstat(socket.c_str(), &info), 0) << socket;
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    CommandResult list = run_command(monitor_program + " -D " + dir.path());
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_NE(list.output.find("Node  Caller"), std::string::npos) << list.output;
    // Only this machine's nodes can be seen, and the list says whose machine that is.
    char host[256] = "";
    // The array starts out all zeros and the last byte is held back from gethostname(), so the
    // name is terminated even if it had to be cut.
    gethostname(host, sizeof host - 1);
    EXPECT_NE(list.output.find("Nodes running in " + dir.path() + " on this machine (" +
                               std::string(host) + "):\n"),
              std::string::npos)
        << list.output;
    EXPECT_NE(list.output.find("   1  John Doe"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("Anytown"), std::string::npos) << list.output;
    // The blanks around the number keep longer ones, such as 160 or 600, from passing as the
    // caller's 60 minutes.
    EXPECT_NE(list.output.find("  60 "), std::string::npos) << list.output;

    // In the data directory itself, without -D.
    CommandResult here = run_command("cd " + dir.path() + " && " + monitor_program);
    EXPECT_EQ(here.status, 0);
    EXPECT_NE(here.output.find("   1  John Doe"), std::string::npos) << here.output;

    quit_at_menu();
    // The same command is run again after the quit. An empty directory is an answer and not an
    // error, so the status stays 0.
    CommandResult none = run_command(monitor_program + " -D " + dir.path());
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.output.find("No node is running in " + dir.path() + " on this machine ("),
              std::string::npos)
        << none.output;
    EXPECT_NE(access(socket.c_str(), F_OK), 0) << "the session removed its socket";
}

TEST_F(MonitoredNode, PageChatInTwoColoursEscapeThenDetach) {
    std::unique_ptr<TmuxPane> monitor = attach();
    EXPECT_NE(monitor->row(25).find("Time: 60 mins"), std::string::npos) << monitor->dump();
    // The bell must be silent before the page; otherwise the ring awaited below could have come
    // from attaching.
    EXPECT_FALSE(monitor->bell_rang());

    // The caller pages; the sysop's monitor rings and shows it.
    caller->type("P");
    ASSERT_TRUE(caller->expect("Why would you like to chat?"));
    caller->type("Need help with a vote\r");
    ASSERT_TRUE(caller->expect("Paging system operator for chat"));
    EXPECT_TRUE(monitor->wait_for_text("Paging system operator for chat")) << monitor->dump();
    EXPECT_TRUE(monitor->wait_for_row(25, "[Want-Chat]")) << monitor->dump();
    // The bell is a state of the pane and not part of its text, so the predicate ignores the rows
    // and uses wait_for() only to ask again until the bell has rung.
    EXPECT_TRUE(
        monitor->wait_for([&](const std::vector<std::string> &) { return monitor->bell_rang(); }));
    CommandResult list = run_command(monitor_program + " -D " + dir.path());
    EXPECT_NE(list.output.find("paging"), std::string::npos) << list.output;

    // The sysop answers with the chat key.
    monitor->keys("M-c");
    ASSERT_TRUE(caller->expect("The system operator has placed you in chat mode"));
    EXPECT_TRUE(monitor->wait_for_text("placed you in chat mode")) << monitor->dump();
    CommandResult in_chat = run_command(monitor_program + " -D " + dir.path());
    EXPECT_NE(in_chat.output.find("in chat"), std::string::npos) << in_chat.output;

    monitor->text("Hello from the sysop");
    ASSERT_TRUE(caller->expect("Hello from the sysop")) << door->output();
    // Searches backwards for the last "Hello" in the caller's stream and then for the last escape
    // sequence that begins before it. The piece between the two holds the colour in force for the
    // sysop's text, and 31 is the ANSI code for red foreground.
    size_t sysop_text = door->output().rfind("Hello");
    size_t sysop_colour = door->output().rfind("\x1b[", sysop_text);
    ASSERT_NE(sysop_colour, std::string::npos);
    std::string sequence = door->output().substr(sysop_colour, sysop_text - sysop_colour);
    EXPECT_NE(sequence.find("31"), std::string::npos) << "red: " << sequence;

    caller->type(" hi sysop");
    EXPECT_TRUE(monitor->wait_for_text("Hello from the sysop hi sysop")) << monitor->dump();
    // On the monitor, the two typists' texts are in their two colours.
    std::string coloured;
    // Takes the screen line with both typists' texts. If there is none, `coloured` stays empty and
    // the ASSERT on "Hello" stops the test before any substr() is given a position that was not
    // found.
    for (const std::string &line : monitor->coloured_screen())
        if (line.find("hi sysop") != std::string::npos) coloured = line;
    size_t sysop_at = coloured.find("Hello"), caller_at = coloured.find("hi sysop");
    ASSERT_NE(sysop_at, std::string::npos) << coloured;
    std::string before_sysop = coloured.substr(0, sysop_at);
    // Runs from the sysop's first letter to the caller's, so bright white (97) must be switched on
    // after the sysop's text has begun. Bright red (91) must come before it.
    std::string between = coloured.substr(sysop_at, caller_at - sysop_at);
    EXPECT_NE(before_sysop.find("\x1b[91m"), std::string::npos) << "bright red";
    EXPECT_NE(between.find("\x1b[97m"), std::string::npos) << "bright white";

    // Escape from the monitor ends the chat; the caller is back at the menu.
    size_t before_escape = door->output().size();
    monitor->keys("Escape");
    // The menu was already drawn earlier in the session. Searching from `before_escape` makes sure
    // that only a menu drawn after the Escape key counts.
    ASSERT_TRUE(door->wait_for_visible("Chat mode ended", 15000, before_escape));
    ASSERT_TRUE(door->wait_for_visible(MENU_BOX, 15000, before_escape));
    EXPECT_TRUE(monitor->wait_for_row(21, "(Q)")) << monitor->dump();

    // Ctrl-] detaches: the monitor ends with 0 and the caller carries on.
    monitor->keys("C-]");
    EXPECT_TRUE(monitor->wait_for_text("MON-EXIT=0")) << monitor->dump();
    EXPECT_NE(monitor->dump().find("detached from node 1"), std::string::npos) << monitor->dump();
    quit_at_menu();

    // The log is read after the door has exited, so nothing is still to be written to it. The
    // reason the caller typed for the page must be in it, as well as the start of the chat.
    std::string log = dir.read("JXV30.LOG");
    EXPECT_NE(log.find("Need help with a vote"), std::string::npos) << log;
    EXPECT_NE(log.find("Entering sysop chat mode"), std::string::npos) << log;
}

TEST_F(MonitoredNode, SysopKeysFromTheMonitorStatusPagesTimeAndHangUp) {
    std::unique_ptr<TmuxPane> monitor = attach();
    // Ten more minutes, then the help page and back.
    for (int i = 0; i < 10; ++i)
        monitor->keys("Up");
    // Each Up key adds one minute, so ten presses take the caller from 60 to 70.
    EXPECT_TRUE(monitor->wait_for_row(25, "Time: 70 mins")) << monitor->dump();
    monitor->keys("F9");
    EXPECT_TRUE(monitor->wait_for_row(24, "Alt: [C]hat [H]angup")) << monitor->dump();
    monitor->keys("F1");
    EXPECT_TRUE(monitor->wait_for_row(24, "John Doe of Anytown at 38400 BPS")) << monitor->dump();
    CommandResult list = run_command(monitor_program + " -D " + dir.path());
    EXPECT_NE(list.output.find("  70 "), std::string::npos) << list.output;
    // The shell key does nothing from a monitor.
    monitor->keys("M-j");
    // This key follows Alt-J through the same monitor. Once row 25 shows 71 minutes, the node has
    // got past Alt-J as well, so the log check below does not look too early.
    monitor->keys("Up");
    EXPECT_TRUE(monitor->wait_for_row(25, "Time: 71 mins")) << monitor->dump();
    EXPECT_EQ(dir.read("JXV30.LOG").find("operating system shell"), std::string::npos);

    // The hang-up key ends the node with code 2; the monitor says so and ends.
    monitor->keys("M-h");
    // Code 2 sets a hang-up by the sysop apart from the caller's own quit, which gives 0. For the
    // monitor it is an ordinary end of the session, so JxVMon still exits with 0.
    EXPECT_EQ(door->wait_exit(15000), 2);
    EXPECT_TRUE(monitor->wait_for_text("MON-EXIT=0")) << monitor->dump();
    EXPECT_NE(monitor->dump().find("the session on node 1 has ended"), std::string::npos)
        << monitor->dump();
    EXPECT_NE(dir.read("JXV30.LOG").find("System operator terminating call"), std::string::npos);
}

TEST_F(MonitoredNode, AnotherUserIsRefused) {
    // Only root may switch to another user id, which setpriv does below. The group list is cleared
    // too, so that no group of root's lets the process in.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run JxVMon as nobody";
    // The directory is open to everyone, so only the socket itself keeps nobody out.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string as_nobody =
        "env LANG=C.UTF-8 setpriv --reuid=65534 --regid=65534 --clear-groups " + monitor_program;
    CommandResult attempt = run_command(as_nobody + " -D " + dir.path() + " 1");
    EXPECT_EQ(attempt.status, 1) << attempt.output;
    EXPECT_NE(attempt.output.find("node 1 runs as another user"), std::string::npos)
        << attempt.output;
    CommandResult list = run_command(as_nobody + " -D " + dir.path());
    // Its socket directory is closed to nobody, which cannot even see which nodes run.
    EXPECT_NE(list.output.find("nodes that run as another user"), std::string::npos) << list.output;
    // A refused user must not learn the caller's name from the list either.
    EXPECT_EQ(list.output.find("John Doe"), std::string::npos) << list.output;

    // The node did not notice; its own user is still welcome.
    std::unique_ptr<TmuxPane> monitor = attach();
    quit_at_menu();
}

TEST_F(MonitoredNode, AStoppedMonitorHoldsNothingUpAndCatchesUpWhenItGoesOn) {
    // The monitor writes its process id, so the test can stop exactly that process.
    dir.write("monitor.sh", "echo $$ > monitor.pid\nexec env LANG=C.UTF-8 LC_ALL=C.UTF-8 " +
                                monitor_program + " 1\n");
    TmuxPane monitor("cd " + dir.path() + " && sh monitor.sh; echo MON-EXIT=$?; sleep 60");
    ASSERT_TRUE(monitor.wait_for_row(24, "[Node: 1]")) << monitor.dump();
    // The script's `exec` replaces the shell without changing the process id, so the `$$` it wrote
    // is JxVMon's own. The file is written before JxVMon starts, so it is there once the status
    // line shows.
    pid_t monitor_pid = std::stoi(dir.read("monitor.pid"));
    // SIGSTOP cannot be caught or ignored, so from here on the monitor reads nothing from its
    // socket while its connection stays open.
    ASSERT_EQ(kill(monitor_pid, SIGSTOP), 0);

    // The caller adds a question and looks at its results over and over: every round redraws
    // whole screens, far more than the monitor's socket holds.
    caller->type("A");
    ASSERT_TRUE(caller->expect("Enter Your Question (blank line cancels)"));
    caller->type("Stopped monitor?\r");
    ASSERT_TRUE(caller->expect("Enter Possible Answers (blank line when done)"));
    caller->type("yes\rno\r\r");
    ASSERT_TRUE(caller->expect("Should voters be able to add their own options? (Y/n) "));
    caller->type("n");
    ASSERT_TRUE(caller->expect("Do you wish to save this new question? (Y/n) "));
    caller->type("y");
    ASSERT_TRUE(caller->expect(MENU_BOX));
    // Each round goes from the menu to the question list, the empty results, the list again and
    // back to the menu. Every wait must succeed while the monitor is stopped; a door that blocked
    // on writing to it would fail one of them.
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        caller->type("S");
        ASSERT_TRUE(caller->expect("1. Stopped monitor?"));
        caller->type("1");
        ASSERT_TRUE(caller->expect("Nobody has voted on this question yet."));
        caller->type("\r");
        ASSERT_TRUE(caller->expect("[Q]uit."));
        caller->type("q");
        ASSERT_TRUE(caller->expect(MENU_BOX));
    }

    // Going on, the monitor shows the node as it is now.
    ASSERT_EQ(kill(monitor_pid, SIGCONT), 0);
    // Opens a screen that was not shown while the monitor was stopped, so finding its text proves
    // that the monitor shows the present state and not an old one.
    caller->type("P");
    ASSERT_TRUE(caller->expect("Why would you like to chat?"));
    EXPECT_TRUE(monitor.wait_for_text("Why would you like to chat?")) << monitor.dump();
    // An empty reason gives up the page and brings the menu back.
    caller->type("\r");
    ASSERT_TRUE(caller->expect(MENU_BOX));
    EXPECT_TRUE(monitor.wait_for_row(21, "(Q)")) << monitor.dump();
    quit_at_menu();
    EXPECT_TRUE(monitor.wait_for_text("MON-EXIT=0")) << monitor.dump();
}

TEST_F(MonitoredNode, AKilledNodeEndsItsMonitorAndItsSocketIsCleanedUp) {
    std::unique_ptr<TmuxPane> monitor = attach();
    // SIGKILL gives the door no chance to say goodbye or to remove its socket. The monitor sees
    // only the connection break, so it reports a lost connection and not an ended session, yet
    // still exits with 0.
    door->signal(SIGKILL);
    door->wait_exit(15000);
    EXPECT_TRUE(monitor->wait_for_text("MON-EXIT=0")) << monitor->dump();
    EXPECT_NE(monitor->dump().find("connection to node 1 was lost"), std::string::npos)
        << monitor->dump();
    const std::string socket = clean_environment_socket(dir.path(), 1);
    ASSERT_EQ(access(socket.c_str(), F_OK), 0) << "a killed node leaves its socket";

    // The listing itself does the cleaning: it finds the socket file without a node behind it,
    // removes it and then reports that no node is running.
    CommandResult list = run_command(monitor_program + " -D " + dir.path());
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.output.find("removed the socket it left"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("No node is running"), std::string::npos) << list.output;
    EXPECT_NE(access(socket.c_str(), F_OK), 0);
}

TEST_F(MonitoredNode, ADataDirectoryDeeperThanASocketPathIsWatchedAllTheSame) {
    quit_at_menu();

    // Four levels of 51 characters each, slash included, add 204 to the path. A Unix socket
    // address on Linux has room for 108 bytes, so a socket inside this directory could not be
    // bound by its full path.
    std::string deep = dir.path();
    for (int level = 0; level < 4; ++level) {
        deep += "/" + std::string(50, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    ASSERT_GT(deep.size(), 200u);
    start_door(deep);
    CommandResult list = run_command(monitor_program + " -D " + deep);
    EXPECT_NE(list.output.find("   1  John Doe"), std::string::npos) << list.output;
    auto monitor = std::make_unique<TmuxPane>(monitor_command("1", deep));
    EXPECT_TRUE(monitor->wait_for_row(24, "[Node: 1]")) << monitor->dump();
    monitor->keys("C-]");
    EXPECT_TRUE(monitor->wait_for_text("MON-EXIT=0")) << monitor->dump();
    quit_at_menu();
}

} // namespace

namespace {

// A visit that does not depend on the clock: the menu, the results of no question, the quit.
std::string caller_visit(DoorProcess &door, std::unique_ptr<TmuxPane> *monitor,
                         const std::string &directory, const std::string &monitor_program) {
    // Returns the door's whole output, or a few words naming the step that failed, since ASSERT
    // cannot be used in a function with a result. A null `monitor` means an unwatched visit;
    // otherwise the pane is handed back so that it outlives this function.
    Caller caller{door};
    if (!caller.expect(MENU_BOX)) return "no menu";
    if (monitor != nullptr) {
        *monitor = std::make_unique<TmuxPane>("cd '" + directory +
                                              "' && env LANG=C.UTF-8 LC_ALL=C.UTF-8 " +
                                              monitor_program + " 1; sleep 60");
        if (!(*monitor)->wait_for_row(24, "[Node: 1]")) return "no monitor";
    }
    for (const char *step : {"S", "V"}) {
        caller.type(step);
        if (!caller.expect("No questions have been created so far.")) return "no notice";
        // Taken before Enter is typed, because the menu is already in the output and an unbounded
        // search would find the old one at once.
        size_t before = door.output().size();
        caller.type("\r");
        if (!door.wait_for_visible(MENU_BOX, 15000, before)) return "no menu after a step";
    }
    caller.type("Q");
    if (!caller.expect("Press [ENTER] to continue")) return "no goodbye";
    caller.type("\r");
    if (door.wait_exit(15000) != 0) return "exit code";
    return door.output();
}

TEST(MonitoredVisit, TheCallerReceivesTheSameBytesWithAndWithoutAMonitor) {
    if (!TmuxPane::available()) GTEST_SKIP() << "tmux is not installed";
    std::string monitor_program = built_program("JxVMon");
    std::string outputs[2];
    // Each visit has a directory of its own, so the watched one does not find a log or other files
    // left by the first. The pane is declared after the door and is therefore closed before it.
    for (int watched = 0; watched < 2; ++watched) {
        TempDirectory dir;
        dir.write("JXV30.CFG", configuration());
        dir.write("DOOR.SYS", sample_door_sys("JOHN DOE", "\n"));
        DoorProcess::Options options;
        options.arguments = {"JXV30.CFG"};
        options.directory = dir.path();
        DoorProcess door(options);
        std::unique_ptr<TmuxPane> monitor;
        outputs[watched] =
            caller_visit(door, watched ? &monitor : nullptr, dir.path(), monitor_program);
        if (monitor) {
            EXPECT_TRUE(monitor->wait_for_text("has ended")) << monitor->dump();
        }
    }
    // Two visits that failed at the same step would return equal texts, such as "no menu" twice,
    // and pass the comparison. The length check rules that out, as the failure texts are only a
    // few words long.
    ASSERT_GT(outputs[0].size(), 1000u) << outputs[0];
    EXPECT_EQ(printable(outputs[1]), printable(outputs[0]));
}

} // namespace

namespace {

TEST_F(MonitoredNode, TwoMonitorsSeeTheSameScreenAndTypeAlike) {
    std::unique_ptr<TmuxPane> first = attach();
    std::unique_ptr<TmuxPane> second = attach();
    first->keys("Up");
    // The key goes to one pane and the result is awaited on the other: 61 after the first
    // monitor's Up, 62 after the second's. The minutes therefore belong to the node, and keys from
    // both monitors add up.
    EXPECT_TRUE(second->wait_for_row(25, "Time: 61 mins")) << second->dump();
    second->keys("Up");
    EXPECT_TRUE(first->wait_for_row(25, "Time: 62 mins")) << first->dump();
    EXPECT_TRUE(second->wait_for_row(25, "Time: 62 mins")) << second->dump();
    // One detaches; the other goes on watching.
    first->keys("C-]");
    EXPECT_TRUE(first->wait_for_text("MON-EXIT=0")) << first->dump();
    caller->type("P");
    ASSERT_TRUE(caller->expect("Why would you like to chat?"));
    EXPECT_TRUE(second->wait_for_text("Why would you like to chat?")) << second->dump();
    caller->type("\r");
    ASSERT_TRUE(caller->expect(MENU_BOX));
    quit_at_menu();
    EXPECT_TRUE(second->wait_for_text("the session on node 1 has ended")) << second->dump();
}

TEST_F(MonitoredNode, WrongUsesOfJxVMonSayWhatIsWrong) {
    // `says` need only occur somewhere in the output. The arguments are pasted into a shell
    // command, which is why `</dev/null` in the last case works as a redirection and takes the
    // terminal away.
    const struct {
        std::string arguments;
        int status;
        std::string says;
    } cases[] = {
        {"-h", 0, "Usage: JxVMon [-D data-directory] [node]"},
        {"-D", 1, "-D needs the data directory"},
        {"-D " + dir.path() + "/missing", 1, "cannot enter the data directory"},
        {"-D " + dir.path() + " 5", 1, "node 5 is not running in " + dir.path()},
        {"-D " + dir.path() + " 1x", 1, "1x is not a node number"},
        {"-D " + dir.path() + " 70000", 1, "70000 is not a node number"},
        {"-D " + dir.path() + " -q", 1, "unknown argument -q"},
        // Attaching needs a terminal; the node is not disturbed by the attempt.
        {"-D " + dir.path() + " 1 </dev/null", 1, "attaching to a node needs a terminal"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandResult result = run_command(monitor_program + " " + c.arguments);
        EXPECT_EQ(result.status, c.status) << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    }
    // The fixture's door has been running through all the cases. That it still quits normally
    // shows that none of these calls disturbed it.
    quit_at_menu();
}

} // namespace
