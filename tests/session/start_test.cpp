// Session start-up in one process: the node choice, the local session, the cap on the time in
// the door, the locked speed, the local login and the start-up failure report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>
#include <unistd.h>

#include "session/door_control.h"
#include "session/drop_files/drop_files.h"
#include "session/input.h"
#include "session/output.h"
#include "session/session_exit.h"
#include "session/start.h"
#include "session/supervise.h"
#include "tests/harness/session_harness.h"

namespace {

// The node: TASK when it is set, else the configuration's Node, else -N; only a node that none
// of them gave turns from 0 into 1.
TEST(Start, NodeFromTaskOverConfigurationOverCommandLine) {
    struct Case {
        int command_line;  // door_control.node before start-up
        int configuration; // pending node, -1 none
        const char *task;  // nullptr: not set
        int node;
    } cases[] = {
        {2, 5, "3", 3},  {2, 5, nullptr, 5}, {2, -1, nullptr, 2}, {0, -1, nullptr, 1},
        {0, -1, "0", 0}, {4, 0, nullptr, 0}, {0, 6, nullptr, 6},
    };
    for (const Case &c : cases) {
        ScriptedSession session;
        door_control.node = static_cast<uint16_t>(c.command_line);
        pending_settings() = PendingSettings{};
        pending_settings().node = c.configuration;
        if (c.task != nullptr)
            setenv("TASK", c.task, 1);
        else
            unsetenv("TASK");
        session.start();
        EXPECT_EQ(door_control.node, c.node)
            << c.command_line << " " << c.configuration << " " << (c.task ? c.task : "-");
    }
    unsetenv("TASK");
}

TEST(Start, AFirstOutputStartsTheSession) {
    ScriptedSession session;
    EXPECT_EQ(door_control.session_started, 0);
    get_key(false);
    EXPECT_EQ(door_control.session_started, 1);
    EXPECT_EQ(door_control.inactivity_timeout, 200);
    EXPECT_EQ(door_control.current_attribute, 0xFFFF);
    EXPECT_STREQ(door_control.log_file_name, "DOOR.LOG");
    EXPECT_EQ(door_control.key_chat, 0x2E00);
}

TEST(Start, LocalSessionLocationAndDefaults) {
    ScriptedSession session(ScriptedSession::Mode::local);
    door_control.command_line_parsed = 0;
    copy_text(door_control.user_location, "");
    copy_text(door_control.system_name, "The Board");
    door_control.user_time_left = 0;
    door_control.options &= static_cast<uint16_t>(~OPTION_NO_DROP_FILE);
    session.start();
    EXPECT_EQ(door_control.bps, 0u);
    EXPECT_EQ(door_control.drop_file_type, DROP_NONE);
    EXPECT_STREQ(door_control.user_location, "The Board");
    EXPECT_EQ(door_control.user_time_left, 60);
    EXPECT_EQ(door_control.user_ansi, 1);
    EXPECT_EQ(door_control.remote_link, nullptr);
    EXPECT_EQ(door_control.silent_mode, 0);
}

TEST(Start, LockedSpeedReplacesTheDropFilesAndIsGivenBack) {
    ScriptedSession session;
    // A reader that locks the speed, as "LockedBPS 19200" does, while the "drop file" says
    // 2400; then it hands control back to start-up as the configuration reader does.
    door_control.config_file_reader = [] {
        door_control.config_reader_active = 1;
        pending_settings().locked_bps = 19200;
        door_control.bps = 2400;
        door_control.config_reader_active = 0;
        pending_settings().continue_from_reader = true;
        session_start();
        pending_settings().continue_from_reader = false;
    };
    session.start();
    EXPECT_EQ(door_control.bps, 19200u);
    EXPECT_EQ(start_up_record().drop_file_bps, 2400u);
    EXPECT_EQ(run_until_exit([] { session_exit(0, false); }), 0);
    EXPECT_EQ(door_control.bps, 2400u) << "the drop file is written back with its own speed";
}

// What the command line and the configuration lock, against what the "drop file" (here a
// reader standing in for the configuration reader and the drop file) gives.
struct LockCase {
    uint32_t command_line_bps;
    int16_t command_line_port;
    uint32_t configuration_bps; // 1: no LockedBPS line
    uint32_t drop_bps;
    int16_t drop_port;
    uint32_t bps;
    int16_t port;
};
LockCase lock_case;

TEST(Start, LockedValuesAgainstTheDropFile) {
    const LockCase cases[] = {
        // -B 0 and -P COM1 lock nothing: the drop file's rate and port stand.
        {0, 0, 1, 2400, 1, 2400, 1},
        // -B 9600 -P 2 win over the drop file.
        {9600, 2, 1, 2400, 1, 9600, 2},
        // LockedBPS replaces -B; the port of -P stays locked.
        {9600, 2, 19200, 2400, 1, 19200, 2},
        // LockedBPS 0 locks nothing, so the caller's session stays remote.
        {0, 0, 0, 2400, 1, 2400, 1},
        // A local drop file (rate 0) stays local whatever is locked.
        {9600, 2, 19200, 0, -1, 0, -1},
    };
    for (const LockCase &c : cases) {
        lock_case = c;
        ScriptedSession session;
        pending_settings() = PendingSettings{};
        door_control.bps = c.command_line_bps;
        door_control.port = c.command_line_port;
        door_control.config_file_reader = [] {
            door_control.config_reader_active = 1;
            if (lock_case.configuration_bps != 1)
                pending_settings().locked_bps = lock_case.configuration_bps;
            door_control.bps = lock_case.drop_bps;
            door_control.port = lock_case.drop_port;
            door_control.config_reader_active = 0;
            pending_settings().continue_from_reader = true;
            session_start();
            pending_settings().continue_from_reader = false;
        };
        session.start();
        EXPECT_EQ(door_control.bps, c.bps) << c.command_line_bps << " " << c.configuration_bps;
        EXPECT_EQ(door_control.port, c.port) << c.command_line_port;
        EXPECT_EQ(door_control.remote_link != nullptr, c.bps != 0);
        EXPECT_EQ(start_up_record().drop_file_bps, c.drop_bps);
    }
}

// The custom drop file is read with the configuration; start-up keeps its terminal settings
// and gives it a time limit and a local session where it names no port.
TEST(Start, CustomDropFileValues) {
    struct Case {
        uint8_t type;
        int16_t port;
        int16_t time_left;
        uint32_t bps;
        int16_t expected_time_left;
        uint16_t screen_length;
    } cases[] = {
        {DROP_CUSTOM, -1, 0, 0, 60, 40},
        {DROP_CUSTOM, 0, 25, 38400, 25, 40},
        {DROP_NONE, -1, 0, 38400, 0, 23},
    };
    for (const auto &c : cases) {
        ScriptedSession session;
        door_control.drop_file_type = c.type;
        door_control.port = c.port;
        door_control.user_time_left = c.time_left;
        door_control.user_screen_length = 40;
        door_control.options |= OPTION_NO_TIME_LIMIT;
        session.start();
        EXPECT_EQ(door_control.user_time_left, c.expected_time_left) << int(c.type) << c.port;
        EXPECT_EQ(door_control.bps, c.bps) << int(c.type) << c.port;
        EXPECT_EQ(door_control.user_screen_length, c.screen_length) << int(c.type);
    }
}

TEST(Start, LocalLoginPrefillsTheSysopName) {
    ScriptedSession session(ScriptedSession::Mode::local);
    door_control.options &= static_cast<uint16_t>(~OPTION_NO_LOCAL_LOGIN);
    copy_text(door_control.user_name, "");
    copy_text(door_control.sysop_name, "Jack Sysop");
    session.script({sysop('\r')});
    session.start();
    EXPECT_STREQ(door_control.user_name, "Jack Sysop");
}

// The login frame as the sysop sees it while the name is edited, and the screen after it.
struct LoginCapture {
    ScriptedSession *session;
    ConsoleScreen during;
    bool captured = false;
};

bool capture_login_then_press_enter(void *context) {
    auto *capture = static_cast<LoginCapture *>(context);
    if (capture->captured) return false;
    capture->during = console_screen();
    capture->captured = true;
    capture->session->console.keys.push_back('\r');
    return true;
}

std::string row_text(const ConsoleScreen &screen, int row, int column, int length) {
    std::string text;
    for (int i = 0; i < length; ++i)
        text += static_cast<char>(screen.cells[row - 1][column - 1 + i].character);
    return text;
}

TEST(Start, LocalLoginFrameTextsAndPlace) {
    ScriptedSession session(ScriptedSession::Mode::local);
    door_control.options &= static_cast<uint16_t>(~OPTION_NO_LOCAL_LOGIN);
    copy_text(door_control.user_name, "");
    copy_text(door_control.sysop_name, "Jack Sysop");
    LoginCapture capture{&session, {}, false};
    session.clock.on_idle = capture_login_then_press_enter;
    session.clock.idle_context = &capture;
    session.start();
    ASSERT_TRUE(capture.captured);
    const ConsoleScreen &s = capture.during;
    // The frame's corners at columns 10 and 70, rows 8 and 15, in attribute 0x19.
    for (auto corner : {std::pair<int, int>{10, 8}, {70, 8}, {10, 15}, {70, 15}}) {
        const Cell &cell = s.cells[corner.second - 1][corner.first - 1];
        EXPECT_NE(cell.character, ' ') << corner.first << "," << corner.second;
        EXPECT_EQ(cell.attribute, 0x19) << corner.first << "," << corner.second;
    }
    EXPECT_EQ(s.cells[7][8].character, ' ') << "nothing left of the frame";
    EXPECT_EQ(s.cells[7][70].character, ' ') << "nothing right of the frame";
    EXPECT_NE(row_text(s, 8, 10, 61).find(" JXVoTe v3.0 "), std::string::npos)
        << "the program name is the title";
    const struct {
        int row;
        const char *text;
    } lines[] = {
        {9, "This program has been started in local mode,"},
        {10, "independently of a BBS system. When operating in this"},
        {11, "mode, you may specify what name you should be known to"},
        {12, "the program by."},
        {14, "Your name: Jack Sysop"},
    };
    for (const auto &line : lines) {
        EXPECT_EQ(row_text(s, line.row, 11, 1), " ") << line.row;
        EXPECT_EQ(row_text(s, line.row, 12, static_cast<int>(strlen(line.text))), line.text);
        EXPECT_EQ(s.cells[line.row - 1][11].attribute, 0x19) << line.row;
    }
    EXPECT_EQ(s.cursor_column, 23 + 10);
    EXPECT_EQ(s.cursor_row, 14);
    // Enter keeps the name; the frame is gone and the cursor is at the top left.
    EXPECT_STREQ(door_control.user_name, "Jack Sysop");
    EXPECT_EQ(session.screen_row(9).find("local mode"), std::string::npos);
}

TEST(Start, LocalLoginFirstKeyReplacesTheName) {
    ScriptedSession session(ScriptedSession::Mode::local);
    door_control.options &= static_cast<uint16_t>(~OPTION_NO_LOCAL_LOGIN);
    copy_text(door_control.user_name, "");
    session.script({sysop('A'), sysop('n'), sysop('n'), sysop('\r')});
    session.start();
    EXPECT_STREQ(door_control.user_name, "Ann");
}

TEST(Start, InitErrorNamesTheProgramAndHintsAtHelp) {
    door_control_reset();
    copy_text(door_control.program_name, "JXVoTe v3.0");
    testing::internal::CaptureStdout();
    init_error("Unable to read door information (drop) file.");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "JXVoTe v3.0: Unable to read door information (drop) file.\n");
    door_control.command_line_parsed = 1;
    testing::internal::CaptureStdout();
    init_error("No UART at specified port address, cannot continue.\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "JXVoTe v3.0: No UART at specified port address, cannot continue.\n\n"
              "Use the -HELP command line option for help, or -LOCAL for local mode.\n");
}

// A start-up failure ends with a code of its own, 10, not 0 as a caller's quit does; a door that
// turns its custom exit codes on gives it in byte 1 of them.
TEST(Start, MissingDropFileEndsWithTheStartUpCode) {
    char directory[] = "/tmp/jxstartXXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    ASSERT_EQ(chdir(directory), 0);
    setenv("RA", "/nonexistent", 1);
    unsetenv("QUICK");
    unsetenv("PCB");
    unsetenv("BBS");
    struct Case {
        uint8_t custom_on, byte_1;
        int code;
    } cases[] = {{0, 0, 10}, {0, 9, 10}, {1, 9, 9}};
    for (const Case &c : cases) {
        ScriptedSession session;
        door_control.options &= static_cast<uint16_t>(~OPTION_NO_DROP_FILE);
        copy_text(door_control.drop_file_path, "/nonexistent/dir/for/jxvote/tests");
        door_control.custom_errorlevels[0] = c.custom_on;
        door_control.custom_errorlevels[1] = c.byte_1;
        testing::internal::CaptureStdout();
        int code = run_until_exit([&] { session.start(); });
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(out, "JXVoTe v3.0: Unable to read door information (drop) file.\n");
        EXPECT_EQ(door_control.session_started, 0);
    }
    rmdir(directory);
}

// The door's no-drop-file hook may choose local mode; the session then starts locally.
TEST(Start, NoDropFileHookMayChooseLocalMode) {
    char directory[] = "/tmp/jxstartXXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    ASSERT_EQ(chdir(directory), 0);
    unsetenv("RA");
    ScriptedSession session;
    door_control.options &= static_cast<uint16_t>(~OPTION_NO_DROP_FILE);
    door_control.options |= OPTION_NO_LOCAL_LOGIN;
    copy_text(door_control.drop_file_path, "/nonexistent/dir/for/jxvote/tests");
    copy_text(door_control.user_location, "");
    door_control.no_drop_file_hook = [] { door_control.local_mode = 1; };
    EXPECT_EQ(run_until_exit([&] { session.start(); }), -1);
    EXPECT_EQ(door_control.session_started, 1);
    EXPECT_EQ(door_control.bps, 0u);
    EXPECT_EQ(door_control.remote_link, nullptr);
    EXPECT_EQ(door_control.drop_file_type, DROP_NONE);
    EXPECT_STREQ(door_control.user_location, "Unknown Location");
    rmdir(directory);
}

// Output during the second half of start-up, continued from the configuration reader, does
// not start the session again: a door hook that prints, and the RIP reset of a caller whose
// drop file says RIP, each reach session_start from inside it.
void continuing_reader() {
    door_control.config_reader_active = 1;
    door_control.config_reader_active = 0;
    pending_settings().continue_from_reader = true;
    session_start();
    pending_settings().continue_from_reader = false;
}

int start_ups = 0;

TEST(Start, OutputDuringTheContinuedStartUpDoesNotRestartIt) {
    char directory[] = "/tmp/jxstartXXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    ASSERT_EQ(chdir(directory), 0);
    unsetenv("RA");
    for (bool rip : {false, true}) {
        ScriptedSession session;
        start_ups = 0;
        door_control.config_file_reader = continuing_reader;
        door_control.log_open_hook = [] {
            ++start_ups;
            return true;
        };
        if (rip) {
            // As the custom drop file leaves it: read with the configuration, RIP on.
            door_control.drop_file_type = DROP_CUSTOM;
            door_control.user_rip = 1;
        } else {
            door_control.options &= static_cast<uint16_t>(~OPTION_NO_DROP_FILE);
            copy_text(door_control.drop_file_path, "/nonexistent/dir/for/jxvote/tests");
            // -B and -P given: no drop file is no failure, and the caller's time stands.
            door_control.rate_given = 1;
            door_control.port_given = 1;
            door_control.no_drop_file_hook = [] { display_string("No drop file.\n\r"); };
        }
        door_control.user_time_left = 60;
        session.start();
        EXPECT_EQ(door_control.session_started, 1) << rip;
        EXPECT_EQ(start_ups, 1) << (rip ? "RIP reset" : "printing hook");
        EXPECT_EQ(door_control.user_time_left, 60)
            << "no minute charged by a supervision run before supervision is set up";
    }
    rmdir(directory);
}

TEST(Start, SpeedAndPortGivenRunWithoutDropFile) {
    ScriptedSession session;
    door_control.options &= static_cast<uint16_t>(~OPTION_NO_DROP_FILE);
    door_control.rate_given = 1;
    door_control.port_given = 1;
    copy_text(door_control.drop_file_path, "/nonexistent/dir/for/jxvote/tests");
    unsetenv("RA");
    char directory[] = "/tmp/jxstartXXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    ASSERT_EQ(chdir(directory), 0);
    EXPECT_EQ(run_until_exit([&] { session.start(); }), -1);
    EXPECT_EQ(door_control.session_started, 1);
    EXPECT_EQ(door_control.drop_file_type, DROP_NONE);
    rmdir(directory);
}

} // namespace
