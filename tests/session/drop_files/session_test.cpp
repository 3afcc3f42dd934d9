// Drop files through a whole session: start-up reads the file, the session runs on what it gave,
// and the exit writes it back, with the minutes of an EXITINFO.BBS charged exactly once.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/drop_files/drop_files.h"
#include "session/drop_files/formats.h"
#include "session/output.h"
#include "session/session_exit.h"
#include "session/start.h"
#include "session/supervise.h"
#include "tests/harness/session_harness.h"
#include "tests/session/drop_files/test_support.h"

using namespace drop_test;

namespace {

class DropFileSession : public DropFileTest {
  protected:
    // A session that reads a drop file: no caller, speed or port set beforehand.
    void prepare(ScriptedSession &s) {
        (void)s;
        DoorControl &d = door_control;
        d.options &= static_cast<uint16_t>(~OPTION_NO_DROP_FILE);
        d.bps = 0;
        d.port = 0;
        d.user_name[0] = d.user_location[0] = '\0';
        d.user_time_left = 0;
    }
};

TEST_F(DropFileSession, Door32StandardIoIsARemoteSession) {
    write_file(path("DOOR32.SYS"), join_lines({"0", "0", "0", "Mystic", "7", "JOHN SMITH", "JS",
                                               "50", "99999", "1", "1"},
                                              "\r\n"));
    ScriptedSession s(ScriptedSession::Mode::remote_ascii);
    prepare(s);
    s.start();
    EXPECT_EQ(door_control.drop_file_type, DROP_DOOR32_SYS);
    EXPECT_NE(door_control.bps, 0u);
    EXPECT_EQ(door_control.link_kind, LINK_KIND_STDIO);
    EXPECT_STREQ(door_control.user_name, "John Smith");
    EXPECT_EQ(door_control.user_time_left, 1440);
    s.take_sent();
    print_formatted("hello");
    EXPECT_NE(s.take_sent().find("hello"), std::string::npos); // the caller gets the output
    EXPECT_EQ(run_until_exit([] { session_exit(0, false); }), 0);
}

TEST_F(DropFileSession, DoorSysWrittenBackAtExitWithTheMinutesLeft) {
    std::vector<std::string> lines(31, "0");
    lines[0] = "COM1:";
    lines[1] = "19200";
    lines[4] = "19200";
    lines[9] = "JOHN SMITH";
    lines[18] = "60";
    lines[19] = "GR";
    write_file(path("door.sys"), join_lines(lines, "\r\n"));
    ScriptedSession s(ScriptedSession::Mode::remote_ascii);
    prepare(s);
    s.start();
    ASSERT_EQ(door_control.drop_file_type, DROP_DOOR_SYS_31);
    door_control.user_time_left = 48;
    EXPECT_EQ(run_until_exit([] { session_exit(0, false); }), 0);
    std::string written = read_file(path("door.sys"));
    EXPECT_NE(written.find("\r\n2880\r\n48\r\nGR\r\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("\n\n"), std::string::npos);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 31);
}

TEST_F(DropFileSession, ExitinfoSysopGaveTenMinutesChargedOnce) {
    std::vector<uint8_t> record(476, 0);
    record[387] = 30; // minutes used today
    record[435] = 90; // this call's limit
    write_file(path("EXITINFO.BBS"), std::string(record.begin(), record.end()));
    write_file(path("DORINFO1.DEF"), join_lines({"My BBS", "ALICE", "SYSOP", "COM1", "38400", "0",
                                                 "JOHN", "SMITH", "HERE", "1", "50", "60"},
                                                "\n"));
    ScriptedSession s(ScriptedSession::Mode::remote_ascii);
    prepare(s);
    s.start();
    ASSERT_EQ(door_control.drop_file_type, DROP_EXITINFO_BASIC);
    // Five minutes in the door, and the sysop adds ten: 65 left instead of 55.
    s.clock.advance_ms(5 * 60 * 1000);
    door_control.user_time_left = 65;
    EXPECT_EQ(run_until_exit([] { session_exit(0, false); }), 0);
    std::string written = read_file(path("EXITINFO.BBS"));
    ASSERT_EQ(written.size(), 476u);
    EXPECT_EQ(static_cast<uint8_t>(written[387]) | static_cast<uint8_t>(written[388]) << 8, 20);
    EXPECT_EQ(static_cast<uint8_t>(written[435]) | static_cast<uint8_t>(written[436]) << 8, 100);
}

} // namespace
