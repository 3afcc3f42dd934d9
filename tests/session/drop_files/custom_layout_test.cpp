// The custom drop file: its line reader, its 25 items and the presets when it is opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "session/config_file.h"
#include "session/door_control.h"
#include "session/drop_files/custom_layout.h"
#include "session/start.h"
#include "tests/harness/process_harness.h"

namespace {

// Checks the custom drop file code in two halves that meet in the global session record. The line
// reader is fed from memory through memory_file and all_lines, while apply_custom_drop_item gets
// an item name and a line directly and the result is read from door_control or, for the node, from
// pending_settings. The last tests open real files and look at the presets. Both globals outlive a
// test, so SetUp clears them first; without that a name or time left by one test would reach the
// next.
class CustomDropFile : public ::testing::Test {
  protected:
    void SetUp() override {
        door_control_reset();
        pending_settings() = PendingSettings{};
    }
};

// A FILE over the given bytes (NULs included).
FILE *memory_file(const std::string &bytes) {
    static std::string keep; // fmemopen reads from the buffer while the file is open
    // Replaces the buffer of the previous call, so one stream at a time: an earlier FILE still
    // open would be left reading changed or freed memory.
    keep = bytes;
    // The explicit size makes a NUL inside the bytes count as data rather than as their end.
    return fmemopen(keep.data(), keep.size(), "r");
}

// Reads until the reader returns false, so the number of strings is the number of lines it found.
// Each string is built from a C string and stops at the first NUL, so bytes left behind it in the
// buffer are not compared.
std::vector<std::string> all_lines(const std::string &bytes) {
    FILE *file = memory_file(bytes);
    std::vector<std::string> lines;
    char line[CUSTOM_DROP_LINE_LENGTH + 1];
    while (read_custom_drop_line(file, line))
        lines.emplace_back(line);
    fclose(file);
    return lines;
}

TEST_F(CustomDropFile, LineReaderCutsLinesAndRemovesTheirEnds) {
    using Lines = std::vector<std::string>;
    // The last line counts although no line feed ends it.
    EXPECT_EQ(all_lines("JOHN\nSMITH\n45"), (Lines{"JOHN", "SMITH", "45"}));
    EXPECT_EQ(all_lines("JOHN\r\nSMITH\r\n"), (Lines{"JOHN", "SMITH"}));
    EXPECT_EQ(all_lines("\n\nx\n"), (Lines{"", "", "x"}));
    EXPECT_EQ(all_lines(""), Lines{});
    // A longer line keeps 254 characters; the rest of it up to the line feed is skipped.
    std::string longer(254, 'a');
    // The six b's must be consumed with their line; left in the stream, they would come back as a
    // line of their own before "next".
    EXPECT_EQ(all_lines(longer + "bbbbbb\nnext\n"), (Lines{longer, "next"}));
    EXPECT_EQ(all_lines(std::string(100000, 'z') + "\n7\n"), (Lines{std::string(254, 'z'), "7"}));
    // A NUL ends the kept text but not the line.
    EXPECT_EQ(all_lines(std::string("ab\0cd\nef\n", 9)), (Lines{"ab", "ef"}));
}

// One item applied to a line, and what it must leave in the session record.
struct ItemCase {
    // Plain pointers: text made at run time, such as long_name, has to outlive the table.
    const char *item;
    const char *line;
    std::function<void()> before; // the state the item starts from
    // Gives the field as text, so that numbers and strings share one comparison.
    std::function<std::string()> result;
    std::string expected;
};

std::string number(long long value) {
    return std::to_string(value);
}

TEST_F(CustomDropFile, EachItemStoresItsLine) {
    DoorControl &d = door_control;
    auto none = [] {};
    auto port = [&] { return number(d.port); };
    auto bps = [&] { return number(d.bps); };
    auto user = [&] { return std::string(d.user_name); };
    auto sysop = [&] { return std::string(d.sysop_name); };
    auto time_left = [&] { return number(d.user_time_left); };
    // A speed other than 0 shows that "LocalMode" with "Yes" really clears it and that "No" leaves
    // it alone.
    auto at_2400 = [&] { d.bps = 2400; };
    auto called_john = [&] { copy_text(d.user_name, "John"); };
    auto sysop_jane = [&] { copy_text(d.sysop_name, "Jane"); };
    auto ten_minutes = [&] { d.user_time_left = 10; };
    // Longer than the text fields it is tried on, so the expected lengths are their limits: 34
    // characters for a whole user name, 35 for the alias, 25 for the city, 38 for a whole sysop
    // name and 39 for the system name. A last name is joined after a space and the result cut:
    // "John " and 30 more characters make 35.
    const std::string long_name(60, 'Q');
    // Time items add to the minutes already there: 10 and "HoursLeft" 2 give 10 + 120 = 130. What
    // a colon means depends on the item: "1:30" is 60 for hours (the minutes are dropped) but 90
    // for minutes, and "1:02:59" in seconds is 60 + 2 = 62. "ComPort" counts from 1 and stores one
    // less, so "0" becomes -1, while "FossilPort" is stored as given. "ScreenClearing" changes bit
    // 0x02 alone: 4 becomes 6, and 6 becomes 4.
    const ItemCase cases[] = {
        {"ComPort", "1", none, port, "0"},
        {"ComPort", "COM2", none, port, "1"},
        {"ComPort", "0", none, port, "-1"},
        {"FossilPort", "0", none, port, "0"},
        {"FossilPort", "3", none, port, "3"},
        {"ModemBPS", "38400", at_2400, bps, "38400"},
        {"ModemBPS", "115200", at_2400, bps, "115200"},
        {"ModemBPS", "0", at_2400, bps, "0"},
        {"LocalMode", "Yes", at_2400, bps, "0"},
        {"LocalMode", "No", at_2400, bps, "2400"},
        {"UserName", "JOHN SMITH", none, user, "John Smith"},
        {"UserName", long_name.c_str(), none, user, "Q" + std::string(33, 'q')},
        {"UserFirstName", "jOHN", none, user, "John"},
        {"UserLastName", "SMITH", called_john, user, "John Smith"},
        {"UserLastName", long_name.c_str(), called_john, user, "John Q" + std::string(29, 'q')},
        {"Alias", "THE DUDE", none, [&] { return std::string(d.user_alias); }, "The Dude"},
        {"Alias", long_name.c_str(), none, [&] { return std::string(d.user_alias); },
         "Q" + std::string(34, 'q')},
        {"HoursLeft", "2", ten_minutes, time_left, "130"},
        {"HoursLeft", "1:30", none, time_left, "60"},
        {"MinutesLeft", "45", ten_minutes, time_left, "55"},
        {"MinutesLeft", "1:30", none, time_left, "90"},
        {"MinutesLeft", "", ten_minutes, time_left, "10"},
        {"SecondsLeft", "150", none, time_left, "2"},
        {"SecondsLeft", "2:59", none, time_left, "2"},
        {"SecondsLeft", "1:02:59", none, time_left, "62"},
        {"MinutesLeft", "65535", ten_minutes, time_left, "32767"}, // never wraps negative
        {"HoursLeft", "65535", none, time_left, "32767"},
        {"ANSI", "Y", none, [&] { return number(d.user_ansi); }, "1"},
        {"ANSI", "N", [&] { d.user_ansi = 1; }, [&] { return number(d.user_ansi); }, "0"},
        {"AVATAR", "1", none, [&] { return number(d.user_avatar); }, "1"},
        {"PagePausing", "N", [&] { d.page_pausing = 1; }, [&] { return number(d.page_pausing); },
         "0"},
        {"RIP", "True", none, [&] { return number(d.user_rip); }, "1"},
        {"ScreenLength", "24", none, [&] { return number(d.user_screen_length); }, "24"},
        {"ScreenClearing", "Y", [&] { d.user_attribute = 0x04; },
         [&] { return number(d.user_attribute); }, "6"},
        {"ScreenClearing", "N", [&] { d.user_attribute = 0x06; },
         [&] { return number(d.user_attribute); }, "4"},
        {"Security", "100", none, [&] { return number(d.user_security); }, "100"},
        {"City", "NEW YORK, NY", none, [&] { return std::string(d.user_location); },
         "New York, Ny"},
        {"City", long_name.c_str(), none, [&] { return std::string(d.user_location); },
         "Q" + std::string(24, 'q')},
        {"Node", "7", none, [] { return number(pending_settings().node); }, "7"},
        {"SysopName", "JANE DOE", none, sysop, "Jane Doe"},
        {"SysopName", long_name.c_str(), none, sysop, "Q" + std::string(37, 'q')},
        {"SysopFirstName", "JANE", none, sysop, "Jane"},
        {"SysopLastName", "DOE", sysop_jane, sysop, "Jane Doe"},
        {"SysopLastName", long_name.c_str(), sysop_jane, sysop, "Jane Q" + std::string(33, 'q')},
        {"SystemName", "THE Cave BBS", none, [&] { return std::string(d.system_name); },
         "THE Cave BBS"},
        {"SystemName", long_name.c_str(), none, [&] { return std::string(d.system_name); },
         std::string(39, 'Q')},
        {"username", "bob", none, user, "Bob"}, // item names match in any case
    };
    for (const ItemCase &c : cases) {
        SCOPED_TRACE(std::string(c.item) + " <- \"" + c.line + "\"");
        // Reset comes before the row's own preparation and the item after it. Times add up and
        // last names are appended, so a value left by the row before would change the result.
        door_control_reset();
        pending_settings() = PendingSettings{};
        c.before();
        apply_custom_drop_item(c.item, c.line);
        EXPECT_EQ(c.result(), c.expected);
    }
}

TEST_F(CustomDropFile, IgnoreAndUnknownItemsChangeNothing) {
    copy_text(door_control.user_name, "Someone");
    door_control.bps = 2400;
    door_control.user_time_left = 5;
    DoorControl before = door_control;
    // "UserNameX" shows that a name must match whole, not just at its beginning.
    for (const char *item : {"Ignore", "IGNORE", "Bogus", "", "UserNameX"}) {
        apply_custom_drop_item(item, "JOHN 12");
        EXPECT_EQ(memcmp(&before, &door_control, sizeof before), 0) << item;
    }
    // The node is kept outside DoorControl, where the comparison above cannot see it.
    EXPECT_EQ(pending_settings().node, -1);
}

TEST_F(CustomDropFile, RenamedItemTextsAreTheOnesMatched) {
    // A text set here replaces the default name at that index, but the item keeps its meaning:
    // "handle" still stores the user name.
    copy_text(door_control.CustomLineTexts[5], "Handle"); // in place of "UserName"
    EXPECT_EQ(find_custom_line_item("HANDLE"), 5);
    EXPECT_EQ(find_custom_line_item("UserName"), -1);
    EXPECT_EQ(find_custom_line_item("UserFirstName"), 6); // empty entries keep their default
    apply_custom_drop_item("handle", "JOHN");
    EXPECT_STREQ(door_control.user_name, "John");
}

TEST_F(CustomDropFile, ItemIndicesFollowTheTableOrder) {
    // Also proves the names distinct, since a repeated one would be found at the same index both
    // times and fail for one of them.
    for (int i = 0; i < CUSTOM_LINE_COUNT; ++i)
        EXPECT_EQ(find_custom_line_item(DEFAULT_CUSTOM_LINE_NAMES[i]), i);
    EXPECT_STREQ(DEFAULT_CUSTOM_LINE_NAMES[0], "Ignore");
    EXPECT_STREQ(DEFAULT_CUSTOM_LINE_NAMES[24], "RIP");
}

TEST_F(CustomDropFile, OpeningFindsTheFileAndPresetsTheCaller) {
    TempDirectory dir;
    dir.write("mybbs.drp", "JOHN\n");
    copy_text(door_control.drop_file_path, dir.path().c_str());
    // Values unlike the presets, so that the checks below show opening the file overwrites them.
    copy_text(door_control.user_name, "Old Name");
    door_control.user_time_left = 99;
    door_control.user_avatar = 1;
    door_control.user_rip = 1;

    FILE *file = open_custom_drop_file("mybbs.drp");
    ASSERT_NE(file, nullptr);
    char line[CUSTOM_DROP_LINE_LENGTH + 1];
    EXPECT_TRUE(read_custom_drop_line(file, line));
    EXPECT_STREQ(line, "JOHN");
    fclose(file);

    const DoorControl &d = door_control;
    EXPECT_EQ(d.drop_file_type, 9);
    EXPECT_EQ(d.user_attribute, 6);
    EXPECT_EQ(d.user_screen_length, 23);
    EXPECT_EQ(d.user_ansi, 1);
    EXPECT_EQ(d.user_rip, 0);
    EXPECT_EQ(d.user_avatar, 0);
    EXPECT_EQ(d.page_pausing, 1);
    EXPECT_EQ(d.page_duration, 15);
    // Has to be zero before items are applied, because the time items add to it; the old 99
    // minutes would otherwise be counted in.
    EXPECT_EQ(d.user_time_left, 0);
    EXPECT_STREQ(d.user_name, "Unknown User");
    EXPECT_STREQ(d.user_location, "Unknown Location");
    EXPECT_EQ(d.user_security, 1);
}

// A drop-file directory far longer than a name of a few hundred bytes is searched whole: the
// file is found there, and nothing is written past the names the search fills in.
TEST_F(CustomDropFile, OpeningFindsTheFileInADeepDirectory) {
    TempDirectory dir;
    std::string deep = dir.path();
    for (int level = 0; level < 12; ++level) {
        deep += "/" + std::string(40, static_cast<char>('a' + level));
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    // Twelve levels of 41 characters add 492 to the temporary directory's path; this guards the
    // premise of the test should the loop be changed.
    ASSERT_GT(deep.size(), 480u);
    FILE *drop = fopen((deep + "/mybbs.drp").c_str(), "w");
    ASSERT_NE(drop, nullptr);
    fputs("JOHN\n", drop);
    fclose(drop);
    copy_text(door_control.drop_file_path, deep.c_str());

    FILE *file = open_custom_drop_file("mybbs.drp");
    ASSERT_NE(file, nullptr);
    char line[CUSTOM_DROP_LINE_LENGTH + 1];
    EXPECT_TRUE(read_custom_drop_line(file, line));
    EXPECT_STREQ(line, "JOHN");
    fclose(file);
}

TEST_F(CustomDropFile, AMissingFileChangesNothing) {
    TempDirectory dir;
    copy_text(door_control.drop_file_path, dir.path().c_str());
    copy_text(door_control.user_name, "Old Name");
    EXPECT_EQ(open_custom_drop_file("absent.drp"), nullptr);
    EXPECT_EQ(open_custom_drop_file(""), nullptr);
    // The presets belong to a successful open: after a failed one the caller and the file type are
    // as before.
    EXPECT_STREQ(door_control.user_name, "Old Name");
    EXPECT_EQ(door_control.drop_file_type, 0);
}

} // namespace
