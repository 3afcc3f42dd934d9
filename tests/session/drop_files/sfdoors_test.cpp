// SFDOORS.DAT: 32 required lines and 7 optional ones; the write-back has 32 or 39 lines as the
// file had. SFMAIN.DAT and its kin are read by the same rules and written back to themselves.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/drop_files/formats.h"
#include "tests/session/drop_files/test_support.h"

using namespace drop_test;

namespace {

std::vector<std::string> sfdoors_lines() {
    return {
        "12",    "JOHN SMITH", "SECRET", "JOHN", "38400", "2",   "45",           "x8",
        "x9",    "TRUE",       "50",     "3",    "4",     "x14", "845",          "x16",
        "FALSE", "x18",        "x19",    "x20",  "TRUE",  "22",  "23",           "4",
        "x25",   "x26",        "x27",    "100",  "200",   "300", "555-123-4567", "SPRINGFIELD, IL",
        "x33",   "TRUE",       "FALSE",  "x36",  "5",     "760", "x39",
    };
}

// Works on its own copy and cuts from the end, so the list it was given keeps all its lines. A
// count above the size would add empty lines instead of failing; the tests ask for 31 to 39.
std::vector<std::string> first(std::vector<std::string> lines, size_t count) {
    lines.resize(count);
    return lines;
}

// What the write-back gives when the session changed nothing: every line as the BBS wrote it
// (the location keeps its "IL", which the session holds as "Il").
std::vector<std::string> written_lines() {
    return sfdoors_lines();
}

TEST(SfDoors, ReadsAllLines) {
    std::string bytes = join_lines(sfdoors_lines(), "\n");
    auto dc = fresh_record();
    DropFileState state;
    ASSERT_TRUE(read_sfdoors(bytes_of(bytes), bytes.size(), *dc, state));
    const DoorControl &d = *dc;
    EXPECT_EQ(d.user_record_number, 12);
    EXPECT_STREQ(d.user_name, "John Smith");
    // The password is recased like the name, yet the unchanged write-back must give "SECRET"
    // again. The writer therefore can't just print the field; the text as read has to survive
    // beside it.
    EXPECT_STREQ(d.user_password, "Secret");
    EXPECT_EQ(d.bps, 38400u);
    // The file counts ports from one and the record from zero: "2" is port 1.
    EXPECT_EQ(d.port, 1);
    EXPECT_EQ(d.user_time_left, 45);
    EXPECT_EQ(d.user_ansi, 1);
    EXPECT_EQ(d.user_security, 50);
    EXPECT_EQ(d.user_uploads, 3u);
    EXPECT_EQ(d.user_downloads, 4u);
    EXPECT_STREQ(d.user_login_time, "14:05"); // 845 minutes after midnight
    EXPECT_EQ(d.sysop_next, 0);
    EXPECT_EQ(d.error_free_connection, 1);
    EXPECT_EQ(d.node, 4);
    EXPECT_EQ(d.user_today_k, 100u);
    EXPECT_EQ(d.user_upload_k, 200u);
    EXPECT_EQ(d.user_download_k, 300u);
    EXPECT_STREQ(d.user_home_phone, "555-123-4567");
    EXPECT_STREQ(d.user_location, "Springfield, Il");
    EXPECT_EQ(d.user_rip, 1);
    EXPECT_EQ(d.user_wants_chat, 0);
    EXPECT_EQ(d.port_irq, 5);
    // The address is decimal text in the file: 760 is 0x2F8.
    EXPECT_EQ(d.port_address, 760);
}

TEST(SfDoors, WrittenBackWithAsManyLinesAsRead) {
    // The writer is given neither a line count nor a line end, so both must come from what the
    // read left behind. All four pairs are tried because the two are independent.
    for (size_t count : {32u, 39u}) {
        for (const char *end : {"\n", "\r\n"}) {
            std::string bytes = join_lines(first(sfdoors_lines(), count), end);
            auto dc = fresh_record();
            DropFileState state;
            ASSERT_TRUE(read_sfdoors(bytes_of(bytes), bytes.size(), *dc, state)) << count;
            EXPECT_EQ(write_sfdoors(*dc, state), join_lines(first(written_lines(), count), end))
                << count;
        }
    }
}

// Every line the door interprets, changed by the session, is written in its form.
TEST(SfDoors, ChangedValuesAreWrittenInTheirForm) {
    std::string bytes = join_lines(sfdoors_lines(), "\n");
    auto dc = fresh_record();
    DropFileState state;
    ASSERT_TRUE(read_sfdoors(bytes_of(bytes), bytes.size(), *dc, state));
    DoorControl &d = *dc;
    // From here each value differs from the one read, so a writer that merely repeated the old
    // text would fail on that line. The login time is left alone, and its "845" must come back.
    d.user_record_number = 13;
    copy_text(d.user_name, "Jane Smith");
    copy_text(d.user_password, "Other");
    d.bps = 57600;
    // Port 0 has to appear as "1", the reverse of the step the reader makes.
    d.port = 0;
    d.user_time_left = 44;
    d.user_ansi = 0;
    d.user_security = 51;
    // 70000 doesn't fit in 16 bits; a narrower count would be written as 4464.
    d.user_uploads = 70000;
    d.user_downloads = 5;
    d.sysop_next = 1;
    d.error_free_connection = 0;
    d.node = 7;
    d.user_today_k = 101;
    d.user_upload_k = 201;
    d.user_download_k = 301;
    copy_text(d.user_home_phone, "555-000-1111");
    copy_text(d.user_location, "Shelbyville");
    d.user_rip = 0;
    d.user_wants_chat = 1;
    d.port_irq = 4;
    d.port_address = 1016;
    std::vector<std::string> expected = {
        "13",   "Jane Smith", "Other", "JOHN",  "57600", "1",    "44",           "x8",
        "x9",   "FALSE",      "51",    "70000", "5",     "x14",  "845",          "x16",
        "TRUE", "x18",        "x19",   "x20",   "FALSE", "22",   "23",           "7",
        "x25",  "x26",        "x27",   "101",   "201",   "301",  "555-000-1111", "Shelbyville",
        "x33",  "FALSE",      "TRUE",  "x36",   "4",     "1016", "x39",
    };
    EXPECT_EQ(write_sfdoors(d, state), join_lines(expected, "\n"));
}

TEST(SfDoors, PartOfTheOptionalLines) {
    // 35 lines: the values of lines 36-39 stay as they were; the write-back has all 39 lines,
    // the missing kept ones empty, so that no value moves to another line.
    std::string bytes = join_lines(first(sfdoors_lines(), 35), "\n");
    auto dc = fresh_record();
    // Set before the read, because the test is about fields whose lines the file lacks: the reader
    // must leave them alone rather than zero them.
    dc->port_irq = 9;
    dc->port_address = 0x3F8;
    DropFileState state;
    ASSERT_TRUE(read_sfdoors(bytes_of(bytes), bytes.size(), *dc, state));
    EXPECT_EQ(dc->port_irq, 9);
    std::vector<std::string> expected = first(written_lines(), 35);
    for (const char *line : {"", "9", "1016", ""})
        expected.push_back(line);
    EXPECT_EQ(write_sfdoors(*dc, state), join_lines(expected, "\n"));
}

// One line short of the 32 required, so this pins the lower edge; the 32-line case above is the
// first that reads.
TEST(SfDoors, ThirtyOneLinesFail) {
    std::string bytes = join_lines(first(sfdoors_lines(), 31), "\n");
    auto dc = fresh_record();
    DropFileState state;
    EXPECT_FALSE(read_sfdoors(bytes_of(bytes), bytes.size(), *dc, state));
}

TEST(SfDoors, LoginMinutesOutOfRangeStayInTheField) {
    std::vector<std::string> lines = first(sfdoors_lines(), 32);
    lines[14] = "99999999999";
    std::string bytes = join_lines(lines, "\n");
    auto dc = fresh_record();
    DropFileState state;
    ASSERT_TRUE(read_sfdoors(bytes_of(bytes), bytes.size(), *dc, state));
    EXPECT_EQ(strlen(dc->user_login_time), 5u);
}

class SfDoorsFile : public DropFileTest {};

TEST_F(SfDoorsFile, SfMainIsReadAndWrittenBackToItself) {
    write_file(path("SFMAIN.DAT"), join_lines(first(sfdoors_lines(), 32), "\n"));
    // Takes no path: it searches from the current directory, which the fixture has made the
    // scratch directory, and fills the global record that the fixture has reset.
    ASSERT_TRUE(read_drop_file());
    // The type is the same as for SFDOORS.DAT, so the type alone can't name the file to write; the
    // remembered path has to.
    EXPECT_EQ(door_control.drop_file_type, DROP_SFDOORS);
    EXPECT_STREQ(drop_file_read_path(), "SFMAIN.DAT");
    door_control.user_time_left = 30;
    write_drop_file_back(false, 0);
    std::vector<std::string> expected = first(written_lines(), 32);
    expected[6] = "30";
    EXPECT_EQ(read_file(path("SFMAIN.DAT")), join_lines(expected, "\n"));
    // A writer that derived the name from the type would have left this second file behind.
    EXPECT_FALSE(std::filesystem::exists(path("SFDOORS.DAT")));
}

} // namespace
