// The log file: the header and line formats, the events, and the last line of a session.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "session/door_control.h"
#include "session/log.h"
#include "session/session_exit.h"
#include "session/supervise.h"
#include "tests/harness/session_harness.h"

namespace {

// Checks the log from two sides: the formatters alone, given fixed times and a local buffer, and
// whole scripted sessions that write a real file in a temporary directory. The session tests fill
// in the logging fields of the shared door_control before session.start(), because starting is
// what opens the log through log_open_hook. They then write lines directly, through the event hook
// or by ending the session, and compare the file's text.
struct tm local_time(int year, int month, int day, int hour, int minute, int second, int wday) {
    struct tm t {};
    // struct tm counts years from 1900 and months from 0, so March 1996 is stored as 96 and 2,
    // while the day of the month stays as given.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // The weekday is not worked out from the date, so the caller must pass the matching one, with
    // 0 for Sunday: 5 March 1996 passes 2 and the header says "Tue".
    t.tm_wday = wday;
    return t;
}

// The header names the weekday, the date with the whole year, the program and the node.
TEST(LogFormat, HeaderHasTheWholeYearAndTheNode) {
    struct Case {
        struct tm when;
        const char *program;
        unsigned node;
        const char *expected;
    } cases[] = {
        {local_time(1996, 3, 5, 9, 0, 0, 2), "JXVoTe v3.0", 1,
         "\n----------  Tue 05 Mar 1996, JXVoTe v3.0, node 1\n"},
        {local_time(2001, 12, 24, 9, 0, 0, 1), "Door", 12,
         "\n----------  Mon 24 Dec 2001, Door, node 12\n"},
        {local_time(2026, 12, 22, 9, 0, 0, 2), "Door", 65535,
         "\n----------  Tue 22 Dec 2026, Door, node 65535\n"},
    };
    for (const Case &c : cases) {
        char out[200];
        format_log_header(out, sizeof out, c.when, c.program, c.node);
        EXPECT_STREQ(out, c.expected);
    }
}

// Every line carries its node in brackets after the time.
TEST(LogFormat, LinesLineUpWhateverTheHourAndNameTheirNode) {
    char out[200];
    // An hour below 10 is padded with a space, minutes and seconds with a zero, so the bracket
    // starts in the same column as for 14:05:03.
    format_log_line(out, sizeof out, local_time(2026, 1, 1, 9, 5, 3, 4), 1, "Morning");
    EXPECT_STREQ(out, ">  9:05:03 [1] Morning\n");
    format_log_line(out, sizeof out, local_time(2026, 1, 1, 14, 5, 3, 4), 12, "Afternoon");
    EXPECT_STREQ(out, "> 14:05:03 [12] Afternoon\n");
    format_log_line(out, sizeof out, local_time(2026, 1, 1, 20, 39, 17, 4), 2,
                    "User has voted on 1 question(s)");
    EXPECT_STREQ(out, "> 20:39:17 [2] User has voted on 1 question(s)\n");
    // The text holds conversion signs with no arguments behind them; used as a format, %s and %n
    // would read or write through stray pointers. The hour also shows that midnight is 0, not 12
    // or 24.
    format_log_line(out, sizeof out, local_time(2026, 1, 1, 0, 0, 0, 4), 65535, "%s %d %n");
    EXPECT_STREQ(out, ">  0:00:00 [65535] %s %d %n\n") << "text is never a format";
}

class LogFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp() writes the chosen name over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/jxlogXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        path_ = directory_ + "/JXV30.LOG";
        // The log shows local time; a fixed zone makes the expected clock times the same on every
        // machine.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        // The file goes first because rmdir() removes only an empty directory. Where a test made
        // no file, unlink() fails and that is ignored.
        unlink(path_.c_str());
        rmdir(directory_.c_str());
    }
    // Opens the file anew on each call, so it sees what has reached the file by then. A file that
    // cannot be opened reads as empty text.
    std::string contents() const {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string directory_, path_;
};

TEST_F(LogFile, SessionEndedByTheDoor) {
    ScriptedSession session;
    door_control.logging_disabled = 0;
    door_control.log_open_hook = log_open;
    copy_text(door_control.log_file_name, path_.c_str());
    // Set before the start, whose header and first line already carry the time. 1700000000 is
    // 19675 whole days and 80000 seconds, which is 22:13:20.
    session.clock.set_now(1700000000); // Tue 2023-11-14 22:13:20 UTC
    // The door logs its vote count from the before-exit hook, before the log is closed.
    door_control.before_exit_hook = [] { write_log("User has voted on 0 question(s)"); };
    session.start();
    EXPECT_TRUE(write_log("User adding questions: Best pizza"));
    EXPECT_EQ(run_until_exit([] { session_exit(0, false); }), 0);
    EXPECT_EQ(contents(), "\n----------  Tue 14 Nov 2023, JXVoTe v3.0, node 1\n"
                          "> 22:13:20 [1] Test Caller entering door\n"
                          "> 22:13:20 [1] User adding questions: Best pizza\n"
                          "> 22:13:20 [1] User has voted on 0 question(s)\n"
                          "> 22:13:20 [1] Exiting door with errorlevel 0\n");
    // Ending the session takes the event hook away again, so no later event is sent to a closed
    // log.
    EXPECT_EQ(door_control.log_event_hook, nullptr);
}

TEST_F(LogFile, PageWritesTheReasonCutTo67) {
    ScriptedSession session;
    door_control.logging_disabled = 0;
    door_control.log_open_hook = log_open;
    copy_text(door_control.log_file_name, path_.c_str());
    session.start();
    // The limit of 67 covers the whole text, not the reason alone: "Reason for chat: " takes 17
    // characters, so 50 of these 77 x's remain. The newline in the searched text proves that
    // nothing follows them.
    copy_text(door_control.chat_reason, std::string(77, 'x').c_str());
    ASSERT_NE(door_control.log_event_hook, nullptr);
    EXPECT_TRUE(door_control.log_event_hook(8));
    // Numbers without an event text, above or below the known ones, are refused with false.
    EXPECT_FALSE(door_control.log_event_hook(12));
    EXPECT_FALSE(door_control.log_event_hook(-1));
    std::string text = contents();
    EXPECT_NE(text.find("] User paging system operator\n"), std::string::npos);
    std::string reason = "Reason for chat: " + std::string(67 - 17, 'x') + "\n";
    EXPECT_NE(text.find("] " + reason), std::string::npos) << text;
}

TEST_F(LogFile, CarrierLossEndsWithItsOwnLine) {
    ScriptedSession session;
    door_control.logging_disabled = 0;
    door_control.log_open_hook = log_open;
    copy_text(door_control.log_file_name, path_.c_str());
    session.start();
    session.link.carrier_on = false;
    EXPECT_EQ(run_until_exit([] { session_supervise(); }), 1);
    std::string text = contents();
    EXPECT_NE(text.find("] Carrier lost, exiting door\n"), std::string::npos) << text;
    // The reason's line takes the place of the errorlevel line, although the exit code is 1.
    EXPECT_EQ(text.find("errorlevel"), std::string::npos);
}

// The last line names the way the session ended: each supervision reason its own text, the
// door's own ending its errorlevel, a program end past session_exit "Exiting door".
TEST_F(LogFile, EachEndingWritesItsOwnLastLine) {
    struct Case {
        const char *name;
        void (*end)();
        const char *last_line;
    } cases[] = {
        {"carrier", [] { exit_for_reason(EXIT_REASON_CARRIER_LOST); },
         "Carrier lost, exiting door"},
        {"hang-up key", [] { exit_for_reason(EXIT_REASON_SYSOP_HANG_UP); },
         "System operator terminating call, exiting door"},
        {"time", [] { exit_for_reason(EXIT_REASON_TIME_EXPIRED); },
         "User's time limit expired, exiting door"},
        {"inactivity", [] { exit_for_reason(EXIT_REASON_INACTIVITY); },
         "User keyboard inactivity time limit exceeded, exiting door"},
        {"drop to BBS", [] { exit_for_reason(EXIT_REASON_DROP_TO_BBS); },
         "System operator returning user to BBS, exiting door"},
        {"door", [] { session_exit(5, false); }, "Exiting door with errorlevel 5"},
        {"at-exit", [] { at_exit_handler(); }, "Exiting door"},
    };
    for (const Case &c : cases) {
        // Removes the previous case's log, so the last line read below can only come from this
        // ending.
        unlink(path_.c_str());
        ScriptedSession session;
        door_control.logging_disabled = 0;
        door_control.log_open_hook = log_open;
        copy_text(door_control.log_file_name, path_.c_str());
        session.start();
        run_until_exit(c.end);
        std::string text = contents();
        // Keeps size() - 2 below from wrapping round on an empty or one-character file.
        ASSERT_GE(text.size(), 2u) << c.name;
        // The search starts before the final newline and so finds the one that ends the line
        // before. In "a\nbc\n", 5 characters long, it starts at 3 and finds 1, and the last line
        // begins at 2.
        size_t start = text.rfind('\n', text.size() - 2);
        ASSERT_NE(start, std::string::npos) << c.name;
        // ">" and the time take 10 characters, then the node and the text.
        EXPECT_EQ(text.substr(start + 1 + 10), std::string(" [1] ") + c.last_line + "\n") << c.name;
        EXPECT_EQ(door_control.log_exit_hook, nullptr) << c.name << ": the log is closed";
    }
}

TEST_F(LogFile, DisabledLoggingCreatesNoFile) {
    ScriptedSession session;
    door_control.logging_disabled = 1;
    door_control.log_open_hook = log_open;
    copy_text(door_control.log_file_name, path_.c_str());
    session.start();
    // With logging switched off, a line that is dropped still counts as success.
    EXPECT_TRUE(write_log("anything"));
    EXPECT_NE(access(path_.c_str(), F_OK), 0);
}

TEST_F(LogFile, UnwritableLogFailsQuietly) {
    ScriptedSession session;
    door_control.logging_disabled = 0;
    door_control.log_open_hook = log_open;
    // The parent directories do not exist, so the file cannot be created.
    copy_text(door_control.log_file_name, (directory_ + "/no/such/dir/x.log").c_str());
    session.start();
    EXPECT_FALSE(write_log("anything"));
    // Called directly, because the hook stays null when the log could not be opened.
    EXPECT_FALSE(log_event(6)) << "an event that cannot be written is a failure";
    EXPECT_EQ(door_control.log_event_hook, nullptr);
}

} // namespace
