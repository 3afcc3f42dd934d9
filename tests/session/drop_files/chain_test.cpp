// CHAIN.TXT: 30 lines (and the further ones a BBS may add) read into the session and written
// back, with the seconds-left line, the local speed "KB", the BBS's and the sysop's names and
// the kept lines as read.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/drop_files/formats.h"
#include "tests/session/drop_files/bbs_fixtures.h"
#include "tests/session/drop_files/test_support.h"

using namespace drop_test;

namespace {

std::vector<std::string> chain_lines() {
    return {
        "17",         "JOHNNY",     "JOHN SMITH", "KB1ABC", "35", "M",      "1000",   "01/15/24",
        "80",         "24",         "50",         "0",      "1",  "1",      "1",      "5400",
        "/bbs/text/", "/bbs/data/", "/bbs/log",   "38400",  "2",  "My BBS", "SECRET", "0",
        "14:05",      "5",          "6",          "7",      "8",  "9",
    };
}

TEST(ChainTxt, ReadsAndWritesBack) {
    for (const char *end : {"\n", "\r\n"}) {
        std::string bytes = join_lines(chain_lines(), end);
        auto dc = fresh_record();
        DropFileState state;
        ASSERT_TRUE(read_chain_txt(bytes_of(bytes), bytes.size(), *dc, state));
        EXPECT_EQ(state.type, DROP_CHAIN_TXT);
        EXPECT_EQ(dc->user_record_number, 17);
        EXPECT_STREQ(dc->user_alias, "Johnny");
        EXPECT_STREQ(dc->user_name, "John Smith");
        EXPECT_STREQ(dc->user_callsign, "Kb1abc");
        EXPECT_EQ(dc->user_sex, 'M');
        EXPECT_STREQ(dc->user_last_date, "01/15/24");
        EXPECT_EQ(dc->user_screen_width, 80);
        EXPECT_EQ(dc->user_screen_length, 24);
        EXPECT_EQ(dc->user_security, 50);
        EXPECT_EQ(dc->user_ansi, 1);
        EXPECT_EQ(dc->user_time_left, 90); // 5400 seconds
        EXPECT_EQ(dc->bps, 38400u);
        EXPECT_EQ(dc->port, 1);
        // Lines 22 and 23: the BBS and its sysop, never the caller's password.
        EXPECT_STREQ(dc->system_name, "My BBS");
        EXPECT_STREQ(dc->sysop_name, "Secret");
        EXPECT_STREQ(dc->user_password, "");

        // Only what the session changed is written from the record; the names keep the
        // letter case the BBS wrote them in.
        dc->user_time_left = 75;
        std::vector<std::string> expected = chain_lines();
        expected[15] = "    4500.00";
        EXPECT_EQ(write_chain_txt(*dc, state), join_lines(expected, end));
    }
}

// Every line the door interprets, changed by the session, is written in its form.
TEST(ChainTxt, ChangedValuesAreWrittenInTheirForm) {
    std::string bytes = join_lines(chain_lines(), "\n");
    auto dc = fresh_record();
    DropFileState state;
    ASSERT_TRUE(read_chain_txt(bytes_of(bytes), bytes.size(), *dc, state));
    dc->user_record_number = 18;
    copy_text(dc->user_alias, "Johnny B");
    copy_text(dc->user_name, "John B Smith");
    copy_text(dc->user_callsign, "Kb2xyz");
    dc->user_sex = 'F';
    copy_text(dc->user_last_date, "02/16/24");
    dc->user_screen_width = 132;
    dc->user_screen_length = 50;
    dc->user_security = 60;
    dc->user_ansi = 0;
    dc->user_time_left = 1;
    dc->bps = 0; // a local session: no remote flag, speed "KB"
    dc->port = 3;
    // The BBS's and the sysop's names are the BBS's own: they go back as read.
    copy_text(dc->system_name, "Other BBS");
    copy_text(dc->sysop_name, "Other");
    std::vector<std::string> expected = chain_lines();
    expected[0] = "18";
    expected[1] = "Johnny B";
    expected[2] = "John B Smith";
    expected[3] = "Kb2xyz";
    expected[5] = "F";
    expected[7] = "02/16/24";
    expected[8] = "132";
    expected[9] = "50";
    expected[10] = "60";
    expected[13] = "0";
    expected[14] = "0";
    expected[15] = "    60.00";
    expected[19] = "KB";
    expected[20] = "4";
    EXPECT_EQ(write_chain_txt(*dc, state), join_lines(expected, "\n"));
}

TEST(ChainTxt, LocalSpeedAndFlags) {
    std::vector<std::string> lines = chain_lines();
    lines[19] = "KB";
    lines[20] = "0";  // port -1
    lines[11] = "1";  // sysop
    lines[12] = "3";  // co-sysop, kept as a number
    lines[14] = "1";  // remote flag: follows from the speed at exit
    lines[15] = "59"; // under a minute: truncated to 0
    std::string bytes = join_lines(lines, "\n");
    auto dc = fresh_record();
    DropFileState state;
    ASSERT_TRUE(read_chain_txt(bytes_of(bytes), bytes.size(), *dc, state));
    EXPECT_EQ(dc->bps, 0u);
    EXPECT_EQ(dc->port, -1);
    EXPECT_EQ(dc->user_time_left, 0);
    // Nothing changed: every line goes back as the BBS wrote it, the remote flag and the 59
    // seconds included (the minutes they give did not change).
    EXPECT_EQ(write_chain_txt(*dc, state), bytes);
    // A minute more: the seconds line is the minutes', and the rest stays.
    dc->user_time_left = 1;
    std::vector<std::string> expected = lines;
    expected[15] = "    60.00";
    EXPECT_EQ(write_chain_txt(*dc, state), join_lines(expected, "\n"));
}

TEST(ChainTxt, LongNamesAreCutAndTheLinesAfterThemStayInPlace) {
    std::vector<std::string> lines = chain_lines();
    lines[1] = std::string(100, 'A'); // alias
    lines[2] = std::string(300, 'B'); // name, longer than any line buffer
    lines[4] = std::string(120, '5'); // a kept line
    std::string bytes = join_lines(lines, "\n");
    auto dc = fresh_record();
    DropFileState state;
    ASSERT_TRUE(read_chain_txt(bytes_of(bytes), bytes.size(), *dc, state));
    EXPECT_EQ(std::string(dc->user_alias), "A" + std::string(33, 'a'));
    EXPECT_EQ(std::string(dc->user_name), "B" + std::string(33, 'b'));
    EXPECT_STREQ(dc->user_callsign, "Kb1abc"); // line 4 still line 4
    EXPECT_EQ(dc->user_time_left, 90);
    EXPECT_EQ(state.saved[5], std::string(79, '5') + "\n"); // kept lines hold 79 characters
}

TEST(ChainTxt, TwentyNineLinesFail) {
    std::vector<std::string> lines = chain_lines();
    lines.pop_back();
    std::string bytes = join_lines(lines, "\n");
    auto dc = fresh_record();
    DropFileState state;
    EXPECT_FALSE(read_chain_txt(bytes_of(bytes), bytes.size(), *dc, state));
}

// WWIV's CHAIN.TXT: 37 lines, the BBS's and the sysop's names on lines 22 and 23. The sysop's
// name is no password, and the seven lines after line 30 come back as they went.
TEST(ChainTxt, WwivsThirtySevenLinesComeBackThirtySeven) {
    const std::string bytes = bbs_fixtures::wwiv_chain_txt();
    auto dc = fresh_record();
    DropFileState state;
    ASSERT_TRUE(read_chain_txt(bytes_of(bytes), bytes.size(), *dc, state));
    EXPECT_STREQ(dc->user_password, "");
    EXPECT_STREQ(dc->sysop_name, "The New Sysop");
    EXPECT_STREQ(dc->system_name, "My Linux BBS");
    EXPECT_STREQ(dc->user_name, "Samuel Sysop");
    EXPECT_STREQ(dc->user_alias, "Sysop Sam");
    EXPECT_EQ(dc->user_time_left, 60);
    EXPECT_EQ(state.lines_read, 37);
    EXPECT_EQ(write_chain_txt(*dc, state), bytes);
    dc->user_time_left = 50;
    std::vector<std::string> expected = bbs_fixtures::wwiv_chain_txt_lines();
    expected[15] = "    3000.00";
    const std::string written = write_chain_txt(*dc, state);
    EXPECT_EQ(written, join_lines(expected, "\n"));
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 37);
}

class ChainTxtFile : public DropFileTest {};

TEST_F(ChainTxtFile, FoundReadAndRewritten) {
    write_file(path("chain.txt"), join_lines(chain_lines(), "\r\n"));
    door_control.node = 2;
    ASSERT_TRUE(read_drop_file());
    EXPECT_EQ(door_control.drop_file_type, DROP_CHAIN_TXT);
    door_control.user_time_left = 75;
    write_drop_file_back(false, 0);
    std::vector<std::string> expected = chain_lines();
    expected[15] = "    4500.00";
    EXPECT_EQ(read_file(path("chain.txt")), join_lines(expected, "\r\n"));
}

} // namespace
