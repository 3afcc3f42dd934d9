// DOOR.SYS: the 52-line form (whole, 31 and 40 lines), the short form, the speed styles of
// line 5, RIP, the long line 23 and the conference lines before line 24, and the file found by
// any letter case, read and written back in its own line-end style under its own name.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/drop_files/drop_files.h"
#include "session/drop_files/formats.h"
#include "tests/session/drop_files/bbs_fixtures.h"
#include "tests/session/drop_files/test_support.h"

using namespace drop_test;

namespace {

// A DOOR.SYS as BBS software writes it, line by line (index 0 is line 1).
std::vector<std::string> door_sys_lines() {
    return {
        "COM1:",
        "38400",
        "8",
        "3",
        "N",
        "Y",
        "Y",
        "Y",
        "Y",
        "JOHN SMITH",
        "Springfield, IL",
        "555-123-4567",
        "555-765-4321",
        "SeCrEt",
        "50",
        "123",
        "01/15/24",
        "3600",
        "60",
        "GR",
        "24",
        "N",
        "1,2,3,4,5",
        "1",
        "12/31/99",
        "42",
        "Z",
        "10",
        "20",
        "100",
        "9999",
        "07/04/76",
        "/bbs/main",
        "/bbs/gen",
        "ALICE SYSOP",
        "johnny",
        "02:30",
        "Y",
        "Y",
        "Y",
        "7",
        "0",
        "01/14/24",
        "14:05",
        "09:30",
        "99",
        "0",
        "1024",
        "2048",
        "A fine caller",
        "3",
        "17",
    };
}

std::vector<std::string> first(std::vector<std::string> lines, size_t count) {
    lines.resize(count);
    return lines;
}

struct Read {
    std::unique_ptr<DoorControl> dc = fresh_record();
    DropFileState state;
    bool ok = false;
};

Read read(const std::string &bytes) {
    Read r;
    r.ok = read_door_sys(bytes_of(bytes), bytes.size(), *r.dc, r.state);
    return r;
}

TEST(DoorSys, ReadsAll52Lines) {
    Read r = read(join_lines(door_sys_lines(), "\n"));
    ASSERT_TRUE(r.ok);
    const DoorControl &d = *r.dc;
    EXPECT_EQ(r.state.type, DROP_DOOR_SYS_52);
    EXPECT_EQ(d.port, 0);
    EXPECT_EQ(d.connect_bps, 38400u);
    EXPECT_EQ(d.bps, 38400u); // style N: the speed of line 2
    EXPECT_EQ(d.node, 3);
    EXPECT_STREQ(d.user_name, "John Smith");
    EXPECT_STREQ(d.user_location, "Springfield, IL");
    EXPECT_STREQ(d.user_home_phone, "555-123-4567");
    EXPECT_STREQ(d.user_data_phone, "555-765-4321");
    EXPECT_STREQ(d.user_password, "SeCrEt"); // not cased
    EXPECT_EQ(d.user_security, 50);
    EXPECT_EQ(d.user_calls, 123u);
    EXPECT_STREQ(d.user_last_date, "01/15/24");
    EXPECT_EQ(d.user_time_left, 60);
    EXPECT_EQ(d.user_ansi, 1);
    EXPECT_EQ(d.user_rip, 0);
    EXPECT_EQ(d.user_screen_length, 24);
    EXPECT_STREQ(d.user_expiry_date, "12/31/99");
    EXPECT_EQ(d.user_record_number, 42);
    EXPECT_EQ(d.user_uploads, 10u);
    EXPECT_EQ(d.user_downloads, 20u);
    EXPECT_EQ(d.user_today_k, 100u);
    EXPECT_STREQ(d.user_birthday, "07/04/76");
    EXPECT_STREQ(d.sysop_name, "Alice Sysop");
    EXPECT_STREQ(d.user_alias, "Johnny");
    EXPECT_STREQ(d.event_time, "02:30");
    EXPECT_EQ(d.error_free_connection, 1);
    EXPECT_STREQ(d.user_login_time, "14:05");
    EXPECT_STREQ(d.user_last_time, "09:30");
    EXPECT_EQ(d.user_upload_k, 1024u);
    EXPECT_EQ(d.user_download_k, 2048u);
    EXPECT_STREQ(d.user_comment, "A fine caller");
    EXPECT_EQ(d.user_messages, 17);
}

// The lines the write-back gives for door_sys_lines() after 15 minutes in the door: the time
// left changed, and every other line goes back as the BBS wrote it (the sysop's name and the
// alias in their own letter case, although the session holds them cased).
std::vector<std::string> written_back_lines() {
    std::vector<std::string> lines = door_sys_lines();
    lines[17] = "2700"; // seconds from the minutes left
    lines[18] = "45";
    return lines;
}

TEST(DoorSys, WritesBackEveryLineInTheFilesStyle) {
    for (const char *end : {"\n", "\r\n"}) {
        Read r = read(join_lines(door_sys_lines(), end));
        ASSERT_TRUE(r.ok);
        r.dc->user_time_left = 45;
        EXPECT_EQ(write_door_sys(*r.dc, r.state), join_lines(written_back_lines(), end))
            << (end[0] == '\r' ? "CR LF" : "LF");
    }
}

// Every line the door interprets, changed by the session, is written in its form.
TEST(DoorSys, ChangedValuesAreWrittenInTheirForm) {
    Read r = read(join_lines(door_sys_lines(), "\n"));
    ASSERT_TRUE(r.ok);
    DoorControl &d = *r.dc;
    d.port = 2;
    d.node = 4;
    d.bps = 57600; // style N: the line stays "N"
    copy_text(d.user_name, "Jane Smith");
    copy_text(d.user_location, "Shelbyville");
    copy_text(d.user_home_phone, "555-000-1111");
    copy_text(d.user_data_phone, "555-000-2222");
    copy_text(d.user_password, "Other");
    d.user_security = 51;
    d.user_calls = 70001; // whole, not its low 16 bits
    copy_text(d.user_last_date, "02/16/24");
    d.user_time_left = 1200; // 72000 seconds do not fit the line's 16 bits
    d.user_rip = 1;
    d.user_screen_length = 25;
    copy_text(d.user_expiry_date, "01/01/30");
    d.user_record_number = 43;
    d.user_uploads = 11;
    d.user_downloads = 21;
    d.user_today_k = 101;
    copy_text(d.user_birthday, "07/05/76");
    copy_text(d.sysop_name, "Bob Sysop");
    copy_text(d.user_alias, "Jay");
    copy_text(d.event_time, "03:30");
    d.error_free_connection = 0;
    copy_text(d.user_login_time, "14:06");
    copy_text(d.user_last_time, "09:31");
    d.user_upload_k = 1025;
    d.user_download_k = 2049;
    copy_text(d.user_comment, "Another caller");
    d.user_messages = 18;
    std::vector<std::string> expected = door_sys_lines();
    expected[0] = "COM3:";
    expected[3] = "4";
    expected[9] = "JANE SMITH";
    expected[10] = "Shelbyville";
    expected[11] = "555-000-1111";
    expected[12] = "555-000-2222";
    expected[13] = "Other";
    expected[14] = "51";
    expected[15] = "70001";
    expected[16] = "02/16/24";
    expected[17] = "65535";
    expected[18] = "1200";
    expected[19] = "RIP";
    expected[20] = "25";
    expected[24] = "01/01/30";
    expected[25] = "43";
    expected[27] = "11";
    expected[28] = "21";
    expected[29] = "101";
    expected[31] = "07/05/76";
    expected[34] = "Bob Sysop";
    expected[35] = "JAY";
    expected[36] = "03:30";
    expected[37] = "N";
    expected[43] = "14:06";
    expected[44] = "09:31";
    expected[47] = "1025";
    expected[48] = "2049";
    expected[49] = "Another caller";
    expected[51] = "18";
    EXPECT_EQ(write_door_sys(d, r.state), join_lines(expected, "\n"));
}

// Calls beyond 16 bits, a "COM0:" line with a speed on line 5, a short form with port "0":
// values the session did not change go back exactly as they came.
TEST(DoorSys, UnchangedValuesGoBackAsTheyCame) {
    std::vector<std::string> lines = first(door_sys_lines(), 31);
    lines[15] = "70000";
    Read calls = read(join_lines(lines, "\r\n"));
    ASSERT_TRUE(calls.ok);
    EXPECT_EQ(calls.dc->user_calls, 70000u);
    EXPECT_EQ(write_door_sys(*calls.dc, calls.state), join_lines(lines, "\r\n"));

    lines[0] = "COM0:";
    lines[4] = "38400";
    Read local = read(join_lines(lines, "\r\n"));
    ASSERT_TRUE(local.ok);
    EXPECT_EQ(local.dc->bps, 0u);
    EXPECT_EQ(write_door_sys(*local.dc, local.state), join_lines(lines, "\r\n"));

    Read short_form = read("JANE DOE\r\n0\r\n9600\r\n30\r\nG\r\n");
    ASSERT_TRUE(short_form.ok);
    EXPECT_EQ(short_form.dc->port, -1);
    EXPECT_EQ(write_door_sys(*short_form.dc, short_form.state),
              "JANE DOE\r\n0\r\n9600\r\n30\r\nG\r\n");
    // The time changed: that line alone is the session's.
    short_form.dc->user_time_left = 12;
    EXPECT_EQ(write_door_sys(*short_form.dc, short_form.state),
              "JANE DOE\r\n0\r\n9600\r\n12\r\nG\r\n");
}

TEST(DoorSys, ShorterFilesAreType6AndWrittenBackAs31Lines) {
    for (size_t count : {31u, 33u, 36u, 40u, 51u}) {
        Read r = read(join_lines(first(door_sys_lines(), count), "\n"));
        ASSERT_TRUE(r.ok) << count;
        EXPECT_EQ(r.state.type, DROP_DOOR_SYS_31) << count;
        r.dc->user_time_left = 45;
        EXPECT_EQ(write_door_sys(*r.dc, r.state), join_lines(first(written_back_lines(), 31), "\n"))
            << count;
    }
    // Lines read beyond line 31 still count, for the session.
    Read r40 = read(join_lines(first(door_sys_lines(), 40), "\n"));
    EXPECT_STREQ(r40.dc->sysop_name, "Alice Sysop");
    EXPECT_STREQ(r40.dc->event_time, "02:30");
}

TEST(DoorSys, FewerThan31LinesFail) {
    for (size_t count : {0u, 1u, 5u, 30u}) {
        Read r = read(join_lines(first(door_sys_lines(), count), "\n"));
        EXPECT_FALSE(r.ok) << count;
    }
}

TEST(DoorSys, SpeedStylesOfLine5) {
    struct Case {
        const char *line_1, *line_2, *line_5;
        uint32_t bps;
        int16_t port;
        const char *written_1, *written_5;
    } cases[] = {
        {"COM1:", "2400", "Y", 19200, 0, "COM1:", "Y"}, // locked port: 19200
        {"COM2:", "2400", "n", 2400, 1, "COM2:", "n"},  // upper-cased before the test
        {"COM1:", "2400", "57600", 57600, 0, "COM1:", "57600"},
        {"COM0:", "2400", "Y", 0, -1, "COM0:", "Y"}, // no port: local
        // No port: speed 0, but the line the session did not change goes back as it came.
        {"COM0:", "38400", "38400", 0, -1, "COM0:", "38400"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> lines = first(door_sys_lines(), 31);
        lines[0] = c.line_1;
        lines[1] = c.line_2;
        lines[4] = c.line_5;
        Read r = read(join_lines(lines, "\n"));
        ASSERT_TRUE(r.ok) << c.line_5;
        EXPECT_EQ(r.dc->bps, c.bps) << c.line_5;
        EXPECT_EQ(r.dc->port, c.port) << c.line_5;
        std::string written = write_door_sys(*r.dc, r.state);
        std::vector<std::string> expected = first(written_back_lines(), 31);
        expected[0] = c.written_1;
        expected[1] = c.line_2;
        expected[4] = c.written_5;
        expected[17] = "3600";
        expected[18] = "60";
        EXPECT_EQ(written, join_lines(expected, "\n")) << c.line_5;
    }
    // The styles as the write-back gives them for a speed the session changed.
    struct Changed {
        const char *line_5;
        uint32_t bps;
        const char *written_1, *written_5;
    } changed[] = {
        {"N", 9600, "COM1:", "N"},
        {"Y", 9600, "COM1:", "Y"},
        {"57600", 9600, "COM1:", "9600"},
        {"57600", 0, "COM0:", "0"},
    };
    for (const Changed &c : changed) {
        std::vector<std::string> lines = first(door_sys_lines(), 31);
        lines[4] = c.line_5;
        Read r = read(join_lines(lines, "\n"));
        ASSERT_TRUE(r.ok) << c.line_5;
        r.dc->bps = c.bps;
        std::string written = write_door_sys(*r.dc, r.state);
        std::vector<std::string> expected = first(door_sys_lines(), 31);
        expected[0] = c.written_1;
        expected[4] = c.written_5;
        EXPECT_EQ(written, join_lines(expected, "\n")) << c.line_5 << " " << c.bps;
    }
}

TEST(DoorSys, PortCharacterThatIsNoDigitIsWrittenBackAsOneDigit) {
    // Long form: the file written back must still read as the long form.
    std::vector<std::string> lines = first(door_sys_lines(), 31);
    lines[0] = "COM\xff:";
    Read r = read(join_lines(lines, "\n"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.dc->port, 0);
    // Unchanged, the line goes back as it came; written from the record, the port is one
    // digit. Either way the file reads as the long form again.
    for (bool port_changed : {false, true}) {
        if (port_changed) r.dc->port = 1;
        std::string written = write_door_sys(*r.dc, r.state);
        EXPECT_EQ(written.substr(0, 6), port_changed ? "COM2:\n" : "COM\xff:\n");
        Read again = read(written);
        ASSERT_TRUE(again.ok);
        EXPECT_EQ(again.state.type, DROP_DOOR_SYS_31);
        EXPECT_EQ(write_door_sys(*again.dc, again.state), written);
    }

    // Short form: an empty port line.
    Read s = read("JANE DOE\n\n9600\n30\nG\n");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.dc->port, 0);
    EXPECT_EQ(s.dc->bps, 9600u);
    EXPECT_EQ(write_door_sys(*s.dc, s.state), "JANE DOE\n\n9600\n30\nG\n");
    s.dc->port = 1;
    EXPECT_EQ(write_door_sys(*s.dc, s.state), "JANE DOE\n2\n9600\n30\nG\n");
}

TEST(DoorSys, GraphicsLine) {
    // What the line sets; unchanged, it goes back as it came. Written from the record (the
    // session turned graphics on or off), it is the door's form of the new setting.
    struct Case {
        const char *line;
        uint8_t ansi, rip;
        uint8_t new_ansi, new_rip;
        const char *written;
    } cases[] = {
        {"RIP", 1, 1, 1, 0, "GR"}, {"rip", 1, 1, 0, 0, "NG"}, {"GR", 1, 0, 1, 1, "RIP"},
        {"g", 1, 0, 0, 0, "NG"},   {"NG", 0, 0, 1, 0, "GR"},  {"RIPX", 0, 0, 1, 1, "RIP"},
        {"", 0, 0, 1, 0, "GR"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> lines = first(door_sys_lines(), 31);
        lines[19] = c.line;
        Read r = read(join_lines(lines, "\r\n"));
        ASSERT_TRUE(r.ok) << c.line;
        EXPECT_EQ(r.dc->user_ansi, c.ansi) << c.line;
        EXPECT_EQ(r.dc->user_rip, c.rip) << c.line;
        EXPECT_EQ(write_door_sys(*r.dc, r.state), join_lines(lines, "\r\n")) << c.line;
        r.dc->user_ansi = c.new_ansi;
        r.dc->user_rip = c.new_rip;
        lines[19] = c.written;
        EXPECT_EQ(write_door_sys(*r.dc, r.state), join_lines(lines, "\r\n")) << c.line;
    }
}

TEST(DoorSys, LongLine23IsCutAndConferenceLinesBeforeLine24AreSkipped) {
    std::vector<std::string> lines = door_sys_lines();
    std::string conferences;
    for (int i = 1; i <= 60; ++i)
        conferences += std::to_string(i) + ",";
    ASSERT_GT(conferences.size(), 79u);
    lines[22] = conferences;
    lines[21] = std::string(100, 'k'); // any other kept line holds 79 characters
    // Line 24's place: two continuation lines of the list, then the real line 24.
    lines.insert(lines.begin() + 23, {"61,62,63", "64,65"});
    Read r = read(join_lines(lines, "\n"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.state.type, DROP_DOOR_SYS_52); // nothing shifted: all 52 lines found
    EXPECT_STREQ(r.dc->user_expiry_date, "12/31/99");
    EXPECT_EQ(r.dc->user_messages, 17);
    std::vector<std::string> expected = written_back_lines();
    expected[21] = std::string(79, 'k');
    expected[22] = conferences.substr(0, 78); // line 23: its 79th character became the end
    expected[17] = "3600";
    expected[18] = "60";
    EXPECT_EQ(write_door_sys(*r.dc, r.state), join_lines(expected, "\n"));
}

TEST(DoorSys, CommaLinesToTheEndFail) {
    std::vector<std::string> lines = first(door_sys_lines(), 23);
    lines.push_back("1,2");
    lines.push_back("3,4");
    EXPECT_FALSE(read(join_lines(lines, "\n")).ok);
}

TEST(DoorSys, HostileLinesStayInTheirFields) {
    std::vector<std::string> lines = door_sys_lines();
    std::string junk(300, '\xff');
    junk[5] = '\0';
    for (size_t i = 0; i < lines.size(); ++i)
        if (i != 0 && i != 23) lines[i] = junk;
    Read r = read(join_lines(lines, "\n"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(strlen(r.dc->user_name), 5u); // cut at the NUL
    EXPECT_EQ(r.dc->user_comment[sizeof r.dc->user_comment - 1], '\0');
    // Kept lines are cut to 79 characters and the file written back has exactly 52 lines.
    std::string written = write_door_sys(*r.dc, r.state);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 52);
}

TEST(DoorSys, NumbersOutOfRangeAreClamped) {
    std::vector<std::string> lines = first(door_sys_lines(), 31);
    lines[14] = "99999999"; // security
    lines[18] = "40000";    // minutes
    lines[3] = "-4";        // node
    Read r = read(join_lines(lines, "\n"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.dc->user_security, 65535);
    EXPECT_EQ(r.dc->user_time_left, 32767);
    EXPECT_EQ(r.dc->node, 0);
    // Seconds written back never wrap: 16 bits at most.
    r.dc->user_time_left = 32000;
    std::string written = write_door_sys(*r.dc, r.state);
    EXPECT_NE(written.find("\n65535\n32000\n"), std::string::npos);
}

TEST(DoorSysShort, ReadsAndWritesBack) {
    struct Case {
        std::vector<std::string> lines;
        const char *name;
        int16_t port;
        uint32_t bps;
        int16_t minutes;
        uint8_t ansi;
        std::vector<std::string> written;
    } cases[] = {
        // Unchanged, every line goes back as it came.
        {{"JANE DOE", "2", "9600", "30", "G"},
         "Jane Doe",
         1,
         9600,
         30,
         1,
         {"JANE DOE", "2", "9600", "30", "G"}},
        {{"jane doe", "0", "9600", "30", "M"},
         "Jane Doe",
         -1,
         0,
         30,
         0,
         {"jane doe", "0", "9600", "30", "M"}},
    };
    for (const Case &c : cases) {
        Read r = read(join_lines(c.lines, "\r\n"));
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.state.type, DROP_DOOR_SYS_SHORT);
        EXPECT_STREQ(r.dc->user_name, c.name);
        EXPECT_EQ(r.dc->port, c.port);
        EXPECT_EQ(r.dc->bps, c.bps);
        EXPECT_EQ(r.dc->user_time_left, c.minutes);
        EXPECT_EQ(r.dc->user_ansi, c.ansi);
        EXPECT_EQ(write_door_sys(*r.dc, r.state), join_lines(c.written, "\r\n"));
    }
    EXPECT_FALSE(read("JANE DOE\n2\n9600\n30\n").ok); // four lines are not enough

    // Changed by the session, each line is written in its form.
    Read r = read("JANE DOE\n2\n9600\n30\nG\n");
    ASSERT_TRUE(r.ok);
    copy_text(r.dc->user_name, "Jane Q Doe");
    r.dc->bps = 0; // no port
    r.dc->user_time_left = 29;
    r.dc->user_ansi = 0;
    EXPECT_EQ(write_door_sys(*r.dc, r.state), "Jane Q Doe\n-1\n0\n29\nM\n");
}

// WWIV writes "COM1" without the colon: with the long form's lines the file is the long form,
// read whole and written back as it came; only a file of about five lines is the short form.
TEST(DoorSys, ComPortWithoutTheColonIsTheLongFormWhenItHasItsLines) {
    Read r = read(bbs_fixtures::wwiv_door_sys());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.state.type, DROP_DOOR_SYS_52);
    EXPECT_STREQ(r.dc->user_name, "Samuel Sysop");
    EXPECT_STREQ(r.dc->user_alias, "Sysop Sam");
    EXPECT_EQ(r.dc->user_ansi, 1);
    EXPECT_EQ(r.dc->user_time_left, 60);
    EXPECT_EQ(r.dc->port, 0);
    EXPECT_EQ(r.dc->bps, 38400u);
    EXPECT_EQ(write_door_sys(*r.dc, r.state), bbs_fixtures::wwiv_door_sys());
    // The minutes used: line 1 keeps its form, the two time lines are the session's.
    r.dc->user_time_left = 45;
    std::vector<std::string> expected = bbs_fixtures::wwiv_door_sys_lines();
    expected[17] = "2700";
    expected[18] = "45";
    EXPECT_EQ(write_door_sys(*r.dc, r.state), join_lines(expected, "\n"));

    struct Case {
        const char *line_1;
        size_t lines;
        bool ok;
        uint8_t type;
    } cases[] = {
        {"COM1", 31, true, DROP_DOOR_SYS_31},
        {"COM2", 40, true, DROP_DOOR_SYS_31},
        {"COM0", 52, true, DROP_DOOR_SYS_52}, // a local session
        {"COMX", 52, true, DROP_DOOR_SYS_52}, // no digit: the first port, the line as read
    };
    for (const Case &c : cases) {
        std::vector<std::string> lines = first(bbs_fixtures::wwiv_door_sys_lines(), c.lines);
        lines[0] = c.line_1;
        Read each = read(join_lines(lines, "\r\n"));
        EXPECT_EQ(each.ok, c.ok) << c.line_1 << " " << c.lines;
        EXPECT_EQ(each.state.type, c.type) << c.line_1 << " " << c.lines;
        if (c.ok) {
            EXPECT_EQ(
                write_door_sys(*each.dc, each.state),
                join_lines(first(lines, each.state.type == DROP_DOOR_SYS_52 ? 52 : 31), "\r\n"));
        }
    }
    // Five lines beginning "COM1" are the short form: a caller of that name.
    Read short_form = read("COM1\n1\n2400\n30\nG\n");
    ASSERT_TRUE(short_form.ok);
    EXPECT_EQ(short_form.state.type, DROP_DOOR_SYS_SHORT);
    EXPECT_STREQ(short_form.dc->user_name, "Com1");
}

class DoorSysFile : public DropFileTest {};

TEST_F(DoorSysFile, LowerCaseNameCrLfFoundReadAndWrittenBackUnderItsOwnName) {
    door_control.node = 1;
    write_file(path("door.sys"), join_lines(door_sys_lines(), "\r\n"));
    ASSERT_TRUE(read_drop_file());
    EXPECT_EQ(door_control.drop_file_type, DROP_DOOR_SYS_52);
    EXPECT_STREQ(drop_file_read_path(), "door.sys");
    EXPECT_STREQ(door_control.user_name, "John Smith");
    door_control.user_time_left = 45;
    write_drop_file_back(false, 0);
    EXPECT_EQ(read_file(path("door.sys")), join_lines(written_back_lines(), "\r\n"));
    EXPECT_FALSE(std::filesystem::exists(path("DOOR.SYS")));
}

TEST_F(DoorSysFile, SettingNamingTheFileReadsItDirectly) {
    std::string node_dir = subdirectory("node7");
    write_file(node_dir + "/Door.Sys", join_lines(first(door_sys_lines(), 31), "\n"));
    write_file(path("CHAIN.TXT"), "not read\n"); // in the current directory, ignored
    copy_text(door_control.drop_file_path, (node_dir + "/Door.Sys").c_str());
    ASSERT_TRUE(read_drop_file());
    EXPECT_EQ(door_control.drop_file_type, DROP_DOOR_SYS_31);
    EXPECT_EQ(std::string(drop_file_read_path()), node_dir + "/Door.Sys");
    EXPECT_STREQ(drop_file_read_directory(), "");
}

TEST_F(DoorSysFile, SettingNamingAnUnknownFileSearchesInstead) {
    std::string node_dir = subdirectory("node7");
    write_file(node_dir + "/caller.txt", join_lines(first(door_sys_lines(), 31), "\n"));
    write_file(path("DOOR.SYS"), join_lines(first(door_sys_lines(), 31), "\n"));
    copy_text(door_control.drop_file_path, (node_dir + "/caller.txt").c_str());
    ASSERT_TRUE(read_drop_file());
    EXPECT_STREQ(drop_file_read_path(), "DOOR.SYS"); // found in the current directory
    EXPECT_EQ(door_control.drop_file_type, DROP_DOOR_SYS_31);
}

TEST_F(DoorSysFile, ATruncatedFileFailsAndNothingIsWrittenBack) {
    std::string truncated = join_lines(first(door_sys_lines(), 20), "\n");
    write_file(path("DOOR.SYS"), truncated);
    EXPECT_FALSE(read_drop_file());
    EXPECT_EQ(door_control.drop_file_type, DROP_NONE);
    write_drop_file_back(false, 0);
    EXPECT_EQ(read_file(path("DOOR.SYS")), truncated);
}

} // namespace
