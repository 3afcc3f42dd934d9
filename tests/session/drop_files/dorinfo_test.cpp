// DORINFOx.DEF and CALLINFO.BBS: read-only formats. The node's DORINFO name, COM0, names built
// from two lines, and short files.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/drop_files/formats.h"
#include "tests/session/drop_files/test_support.h"

using namespace drop_test;

namespace {

std::vector<std::string> dorinfo_lines() {
    return {"My BBS",          "ALICE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "SMITH",
            "SPRINGFIELD, IL", "1",     "50",    "60"};
}

TEST(Dorinfo, Reads) {
    std::string bytes = join_lines(dorinfo_lines(), "\r\n");
    auto dc = fresh_record();
    DropFileState state;
    ASSERT_TRUE(read_dorinfo(bytes_of(bytes), bytes.size(), *dc, state));
    EXPECT_EQ(state.type, DROP_DORINFO);
    EXPECT_STREQ(dc->system_name, "My BBS");
    // The two name lines are joined with a space and recapitalised, so "ALICE" and "SYSOP" give
    // "Alice Sysop".
    EXPECT_STREQ(dc->sysop_name, "Alice Sysop");
    // Ports count from 0 in the record: COM1 is 0, COM2 is 1.
    EXPECT_EQ(dc->port, 0);
    // Only the leading number of "38400 BAUD,N,8,1" counts.
    EXPECT_EQ(dc->bps, 38400u);
    EXPECT_STREQ(dc->user_name, "John Smith");
    EXPECT_STREQ(dc->user_location, "Springfield, Il");
    EXPECT_EQ(dc->user_ansi, 1);
    EXPECT_EQ(dc->user_security, 50);
    EXPECT_EQ(dc->user_time_left, 60);
    EXPECT_EQ(state.line_end, "\r\n");
}

TEST(Dorinfo, LineVariants) {
    // Each case replaces one line of the valid file. An empty half of a name leaves no stray
    // space. Each half is cut to 17 characters, so a joined name is at most 17 + 1 + 17 = 35. Any
    // ANSI value tested other than "0" reads as 1, and a system name of 60 characters keeps 39.
    struct Case {
        int line; // 1-based
        std::string text;
        void (*check)(const DoorControl &);
    } cases[] = {
        {4, "COM0",
         [](const DoorControl &d) {
             EXPECT_EQ(d.port, -1);
             EXPECT_EQ(d.bps, 0u);
         }},
        {4, "COM2",
         [](const DoorControl &d) {
             EXPECT_EQ(d.port, 1);
             EXPECT_EQ(d.bps, 38400u);
         }},
        {8, "", [](const DoorControl &d) { EXPECT_STREQ(d.user_name, "John"); }},
        {3, "", [](const DoorControl &d) { EXPECT_STREQ(d.sysop_name, "Alice"); }},
        {7, "BARTHOLOMEWXAVIERTHETHIRD",
         [](const DoorControl &d) { EXPECT_STREQ(d.user_name, "Bartholomewxavier Smith"); }},
        {8, "VANDERBILTWORTHINGTONSHIRE",
         [](const DoorControl &d) { EXPECT_STREQ(d.user_name, "John Vanderbiltworthin"); }},
        {10, "0", [](const DoorControl &d) { EXPECT_EQ(d.user_ansi, 0); }},
        {10, "2", [](const DoorControl &d) { EXPECT_EQ(d.user_ansi, 1); }},
        {1, std::string(60, 'B'),
         [](const DoorControl &d) { EXPECT_EQ(std::string(d.system_name), std::string(39, 'B')); }},
    };
    for (const Case &c : cases) {
        std::vector<std::string> lines = dorinfo_lines();
        lines[c.line - 1] = c.text;
        std::string bytes = join_lines(lines, "\n");
        // A new record for each case keeps a value left by the previous one from satisfying a
        // check.
        auto dc = fresh_record();
        DropFileState state;
        ASSERT_TRUE(read_dorinfo(bytes_of(bytes), bytes.size(), *dc, state)) << c.text;
        // The checks are plain functions that cannot see the case, so the trace names the replaced
        // text when one fails.
        SCOPED_TRACE(c.text);
        c.check(*dc);
    }
}

TEST(Dorinfo, ElevenLinesFail) {
    std::vector<std::string> lines = dorinfo_lines();
    // Only the minutes left are missing, yet the whole read is refused.
    lines.pop_back();
    std::string bytes = join_lines(lines, "\n");
    auto dc = fresh_record();
    DropFileState state;
    EXPECT_FALSE(read_dorinfo(bytes_of(bytes), bytes.size(), *dc, state));
}

// These tests go through read_drop_file() and the shared door_control, so the search for the file
// is covered as well as the parsing.
class DorinfoFile : public DropFileTest {};

TEST_F(DorinfoFile, NodeTwelveReadsDorinfoC) {
    write_file(path("dorinfoc.def"), join_lines(dorinfo_lines(), "\n"));
    // Node numbers above 9 continue as letters, which makes 12 the letter C. The file is found
    // although its name is in lower case.
    door_control.node = 12;
    ASSERT_TRUE(read_drop_file());
    EXPECT_EQ(door_control.drop_file_type, DROP_DORINFO);
    EXPECT_STREQ(drop_file_read_path(), "dorinfoc.def");
    door_control.node = 13; // another node's file is no candidate
    EXPECT_FALSE(read_drop_file());
}

TEST_F(DorinfoFile, NodeFortyReadsDorinfo1) {
    write_file(path("DORINFO1.DEF"), join_lines(dorinfo_lines(), "\n"));
    // 40 is beyond Z, which stands for 35, so the name falls back to DORINFO1.DEF.
    door_control.node = 40;
    ASSERT_TRUE(read_drop_file());
    EXPECT_STREQ(drop_file_read_path(), "DORINFO1.DEF");
}

TEST_F(DorinfoFile, SettingNamingAnyDorinfoFileReadsIt) {
    write_file(path("dorinfo7.def"), join_lines(dorinfo_lines(), "\n"));
    copy_text(door_control.drop_file_path, path("dorinfo7.def").c_str());
    // Node 1 does not lead to dorinfo7.def, so only the path in the setting can find it.
    door_control.node = 1;
    ASSERT_TRUE(read_drop_file());
    EXPECT_EQ(door_control.drop_file_type, DROP_DORINFO);
}

std::vector<std::string> callinfo_lines() {
    // Indexes here are 0-based. The filler differs from every expected value, so reading a wrong
    // line shows up. The speed sits in the last of the 31 lines, which makes 31 the shortest
    // complete file.
    std::vector<std::string> lines(31, "ignored");
    lines[0] = "JOHN SMITH";
    lines[2] = "SPRINGFIELD, IL";
    lines[3] = "50";
    lines[4] = "45";
    lines[5] = "COLOR";
    lines[6] = "SECRET";
    lines[16] = "555-123-4567";
    lines[22] = "24";
    lines[28] = "COM2";
    lines[30] = "19200";
    return lines;
}

TEST(Callinfo, Reads) {
    std::string bytes = join_lines(callinfo_lines(), "\n");
    auto dc = fresh_record();
    DropFileState state;
    ASSERT_TRUE(read_callinfo(bytes_of(bytes), bytes.size(), *dc, state));
    EXPECT_EQ(state.type, DROP_CALLINFO);
    EXPECT_STREQ(dc->user_name, "John Smith");
    EXPECT_STREQ(dc->user_location, "Springfield, Il");
    EXPECT_EQ(dc->user_security, 50);
    EXPECT_EQ(dc->user_time_left, 45);
    EXPECT_EQ(dc->user_ansi, 1);
    // The password is recapitalised like the names, whereas an EXITINFO.BBS password is taken as
    // stored.
    EXPECT_STREQ(dc->user_password, "Secret");
    EXPECT_STREQ(dc->user_home_phone, "555-123-4567");
    EXPECT_EQ(dc->user_screen_length, 24);
    EXPECT_EQ(dc->port, 1);
    EXPECT_EQ(dc->bps, 19200u);

    std::vector<std::string> mono = callinfo_lines();
    mono[5] = "MONO";
    bytes = join_lines(mono, "\n");
    // The record is reused on purpose: user_ansi is still 1 from the first read, so the reader
    // must actively clear it for "MONO".
    ASSERT_TRUE(read_callinfo(bytes_of(bytes), bytes.size(), *dc, state));
    EXPECT_EQ(dc->user_ansi, 0);

    std::vector<std::string> short_file = callinfo_lines();
    // Removing the speed line leaves 30 lines, one too few.
    short_file.pop_back();
    bytes = join_lines(short_file, "\n");
    EXPECT_FALSE(read_callinfo(bytes_of(bytes), bytes.size(), *dc, state));
}

} // namespace
