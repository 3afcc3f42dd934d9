// The configuration file reader line by line: the line format, every keyword row, the
// held-back values, the custom drop file through its keywords, and hostile input. Whole
// readings inside start-up are in config_file_reading_test.cpp.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "session/config_file.h"
#include "session/door_control.h"
#include "session/start.h"
#include "session/supervise.h"
#include "terminal/input_queue.h"
#include "tests/harness/process_harness.h"
#include "tests/harness/session_harness.h"

namespace {

// Feeds configuration text to the reader without starting a session and checks where each value
// lands. apply_config_bytes cuts the bytes into lines and apply_config_line handles a single one;
// a value goes straight into door_control, into pending_settings(), or into a ConfigReaderState
// that holds it back until apply_deferred_values copies it to the record. Keywords outside the
// table go to the custom handler, which appends them to the list declared here. The record and the
// pending settings are shared by the whole process, so they are reset before each test and, in the
// table tests that need it, before each case.
std::vector<std::pair<std::string, std::string>> handled; // keyword, value

void record_custom_keyword(const char *keyword, const char *value) {
    handled.emplace_back(keyword, value);
}

// A failed getcwd gives an empty string.
std::string current_directory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

// Gives each test a reset record, empty pending settings and a fresh reader state whose day is
// Tuesday. The handler is installed after door_control_reset, because it is itself a field of the
// record being reset.
class ConfigLines : public ::testing::Test {
  protected:
    void SetUp() override {
        door_control_reset();
        pending_settings() = PendingSettings{};
        handled.clear();
        door_control.custom_keyword_handler = record_custom_keyword;
        state.day_of_week = 2; // Tuesday
    }
    // The length is passed along with the pointer, so zero bytes inside the text reach the reader
    // instead of ending it. Successive calls share one state, which lets a test continue a
    // configuration in several steps.
    void apply(const std::string &text) {
        apply_config_bytes(state, reinterpret_cast<const uint8_t *>(text.data()), text.size());
    }
    ConfigReaderState state;
};

// One keyword line and what it must leave in the session record, the pending settings or the
// reader's held-back values.
struct RowCase {
    std::string line;
    // Called only after the line has been applied, because the value it reads does not exist when
    // the table is built.
    std::function<std::string()> result;
    std::string expected;
};

// Widening to long long makes one-byte fields print as numbers; streamed as they are, they would
// come out as characters.
std::string number(long long value) {
    return std::to_string(value);
}

// Runs every row against a reset record, new pending settings and a new reader state, so no row
// can pass on a value left by an earlier one.
TEST_F(ConfigLines, EveryKeywordRowSetsItsValue) {
    DoorControl &d = door_control;
    PendingSettings &p = pending_settings();
    std::unique_ptr<ConfigReaderState> row_state;
    // Looks up the current state at each call. The rows are built while row_state is still null
    // and the object is replaced for each row, so a reference taken once would not do.
    auto S = [&]() -> ConfigReaderState & { return *row_state; };
    // Keeps the address of a field in the global record, which stays the same when the record is
    // reset, and reads the text only when the row is checked.
    auto text = [](const char *field) { return [field] { return std::string(field); }; };
    // 120 characters are more than the short text fields hold, so these rows show where each is
    // cut: 79, 39 or 32 characters. BBSDir has room for all of it.
    const std::string long_text(120, 'L');
    // Numbers are reduced to the width of their field: PageDuration keeps 8 bits, so 300 becomes
    // 300 - 256 = 44. PortAddress is read as hexadecimal with or without 0x. "Charset Latin1" is
    // an unknown value and leaves the setting that the reset made, CP437.
    const std::vector<RowCase> rows = {
        {"Node 5", [&] { return number(p.node); }, "5"},
        {"BBSDir /var/bbs/node1", text(d.drop_file_path), "/var/bbs/node1"},
        {"BBSDir " + long_text, text(d.drop_file_path), long_text},
        {"DoorDir /doors/jaxl/",
         [&] { return std::string(S().door_dir) + (S().door_dir_set ? " set" : ""); },
         "/doors/jaxl set"},
        {"DoorDir " + long_text, [&] { return std::string(S().door_dir); }, std::string(79, 'L')},
        {"LogFileName /var/log/jxv.log", text(d.log_file_name), "/var/log/jxv.log"},
        {"LogFileName " + long_text, text(d.log_file_name), std::string(79, 'L')},
        {"DisableLogging", [&] { return number(d.logging_disabled); }, "1"},
        {"TuesdayPagingHours 8 22",
         [&] {
             // The flag comes first, then the window in minutes after midnight: 8 * 60 = 480 and
             // 22 * 60 = 1320. The Monday row leaves the flag at 0 because the state's day is
             // Tuesday.
             return number(S().paging_set) + " " + number(S().paging_start) + "-" +
                    number(S().paging_end);
         },
         "1 480-1320"},
        {"MondayPagingHours 8:00 22:00", [&] { return number(S().paging_set); }, "0"},
        {"MaximumDoorTime 30", [&] { return number(d.max_door_time); }, "30"},
        {"SysopName John Smith",
         [&] {
             // The name is stored twice with its own flag, in the reader state and in the pending
             // settings. The empty last part shows the session record still without it.
             return std::string(S().sysop_name) + "|" + number(S().sysop_name_set) + "|" +
                    p.sysop_name + "|" + number(p.sysop_name_set) + "|" + d.sysop_name;
         },
         "John Smith|1|John Smith|1|"}, // held back: the record's name is not touched yet
        {"SysopName " + long_text, [&] { return std::string(S().sysop_name); },
         std::string(39, 'L')},
        {"SystemName The Cave BBS",
         [&] {
             return std::string(S().system_name) + "|" + number(S().system_name_set) + "|" +
                    p.system_name + "|" + number(p.system_name_set) + "|" + d.system_name;
         },
         "The Cave BBS|1|The Cave BBS|1|"},
        {"SwappingDisable", [&] { return number(d.swapping_disabled); }, "1"},
        {"SwappingDir /tmp/swap", text(d.swapping_dir), "/tmp/swap"},
        {"SwappingNoEMS", [&] { return number(d.swapping_no_ems); }, "1"},
        {"LockedBPS 115200", [&] { return number(p.locked_bps); }, "115200"},
        {"SerialPort COM2", [&] { return number(p.forced_port); }, "2"},
        {"SerialPort 0", [&] { return number(p.forced_port); }, "0"},
        // 16 bits, signed: 65535 reads as -1, the port that counts as not locked.
        {"SerialPort 65535", [&] { return number(p.forced_port); }, "-1"},
        {"InactivityTimeout 300",
         [&] { return number(S().inactivity_timeout_set) + " " + number(S().inactivity_timeout); },
         "1 300"},
        {"PageDuration 20",
         [&] { return number(S().page_duration_set) + " " + number(S().page_duration); }, "1 20"},
        {"PageDuration 300", [&] { return number(S().page_duration); }, "44"},
        {"Personality PCBoard", text(d.personality_name), "PCBoard"},
        {"Personality " + long_text, text(d.personality_name), std::string(32, 'L')},
        {"NoFossil", [&] { return number(d.no_fossil); }, "1"},
        {"PortAddress 2F8", [&] { return number(d.port_address); }, number(0x2F8)},
        {"PortAddress 0x2F8", [&] { return number(d.port_address); }, number(0x2F8)},
        {"PortIRQ 5", [&] { return number(d.port_irq); }, "5"},
        {"ReceiveBuffer 1024", [&] { return number(d.receive_buffer_size); }, "1024"},
        {"TransmitBuffer 4096", [&] { return number(d.transmit_buffer_size); }, "4096"},
        {"LocalMode", [&] { return number(d.local_mode); }, "1"},
        {"NoFIFO", [&] { return number(d.no_fifo); }, "1"},
        {"FIFOTriggerSize 14", [&] { return number(d.fifo_trigger); }, "14"},
        {"DisableDTR ~+++~ ATH0|", text(d.disable_dtr_string), "~+++~ ATH0|"},
        {"DisableDTR " + long_text, text(d.disable_dtr_string), std::string(39, 'L')},
        {"NoDTRDisable", [&] { return number(d.options); }, number(OPTION_NO_DTR_DISABLE)},
        {"Charset UTF-8", [&] { return number(d.charset_setting); }, number(CHARSET_UTF8)},
        {"charset utf8", [&] { return number(d.charset_setting); }, number(CHARSET_UTF8)},
        {"Charset auto", [&] { return number(d.charset_setting); }, number(CHARSET_AUTO)},
        {"CHARSET Cp437", [&] { return number(d.charset_setting); }, number(CHARSET_CP437)},
        {"Charset Latin1", [&] { return number(d.charset_setting); }, number(CHARSET_CP437)},
    };
    for (const RowCase &row : rows) {
        SCOPED_TRACE(row.line);
        door_control_reset();
        door_control.custom_keyword_handler = record_custom_keyword;
        pending_settings() = PendingSettings{};
        row_state = std::make_unique<ConfigReaderState>();
        // A new state has to be told its day again, or the Tuesday row would not count as today's.
        row_state->day_of_week = 2;
        apply_config_line(*row_state, row.line.c_str());
        EXPECT_EQ(row.result(), row.expected);
    }
    // The list is not cleared between rows, so one check at the end covers the whole table.
    EXPECT_TRUE(handled.empty()) << "a built-in keyword reached the door's handler";
}

// Each keyword must change its own field and leave the other colours in the table alone, which
// catches two keywords wired to the same field or to each other's.
TEST_F(ConfigLines, ColourKeywordsSetTheirFields) {
    DoorControl &d = door_control;
    const std::vector<std::pair<const char *, uint8_t *>> rows = {
        {"ChatUserColour", &d.chat_user_colour},
        {"ChatSysopColour", &d.chat_sysop_colour},
        {"FileListTitleColour", &d.file_list_title_colour},
        {"FileListNameColour", &d.file_list_name_colour},
        {"FileListSizeColour", &d.file_list_size_colour},
        {"FileListDescriptionColour", &d.file_list_description_colour},
        {"FileListOfflineColour", &d.file_list_offline_colour},
        {"PagePromptColour", &d.page_prompt_colour},
        {"PopupMenuTitleColour", &d.popup_title_colour},
        {"PopupMenuBorderColour", &d.popup_border_colour},
        {"PopupMenuTextColour", &d.popup_text_colour},
        {"PopupMenuKeyColour", &d.popup_key_colour},
        {"PopupMenuHighlightColour", &d.popup_highlight_colour},
        {"PopupMenuHighKeyColour", &d.popup_highlight_key_colour},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].first);
        // The reset brings all the colours back to 0; without it the values set in earlier rounds
        // would fail the check on the other fields.
        door_control_reset();
        apply(std::string(rows[i].first) + " bright white on blue\n");
        // The background goes into the high four bits and the foreground into the low four: blue 1
        // and bright white 15 make 0x1F.
        EXPECT_EQ(*rows[i].second, 0x1F);
        // No other colour field moved.
        for (size_t j = 0; j < rows.size(); ++j)
            if (j != i) {
                EXPECT_EQ(*rows[j].second, 0) << rows[j].first;
            }
    }
}

TEST_F(ConfigLines, BlackOnBlackCountsUnsetWhileAnEmptyColourIsLightGrey) {
    // Starting from another colour shows that the line really writes 0 and does not merely leave
    // the field alone.
    door_control.chat_user_colour = 0x1F;
    apply("ChatUserColour black on black\n");
    EXPECT_EQ(door_control.chat_user_colour, 0); // left for start-up's default
    apply("ChatUserColour\n");
    EXPECT_EQ(door_control.chat_user_colour, 0x07);
}

// Looking up each default text must give its own index, so the same text cannot stand in the table
// twice: one of the two places would fail.
TEST_F(ConfigLines, KeywordTableFollowsItsOrder) {
    for (int i = 0; i < CONFIG_KEYWORD_COUNT; ++i)
        EXPECT_EQ(find_config_keyword(DEFAULT_CONFIG_KEYWORDS[i]), i);
    // Fixed positions are checked as well, because the loop above would still pass if the table
    // were reordered. The paging rows run from 5 for Sunday to 11 for Saturday, seven rows for
    // seven days.
    EXPECT_STREQ(DEFAULT_CONFIG_KEYWORDS[0], "Node");
    EXPECT_STREQ(DEFAULT_CONFIG_KEYWORDS[5], "SundayPagingHours");
    EXPECT_STREQ(DEFAULT_CONFIG_KEYWORDS[11], "SaturdayPagingHours");
    EXPECT_STREQ(DEFAULT_CONFIG_KEYWORDS[24], "ChatUserColour");
    EXPECT_STREQ(DEFAULT_CONFIG_KEYWORDS[48], "NoDTRDisable");
    EXPECT_STREQ(DEFAULT_CONFIG_KEYWORDS[49], "Charset");
    EXPECT_STREQ(DEFAULT_CONFIG_KEYWORDS[50], "UseAlias");
}

// "UseAlias": off unless a line says yes; a later line wins.
TEST_F(ConfigLines, UseAliasIsAYesNoSetting) {
    ConfigReaderState state;
    EXPECT_EQ(door_control.use_alias, 0);
    // All lines go to one state and one record, and the expected values alternate between 1 and 0,
    // so each line has to overwrite the result of the one before. "y", "Yes" and "1" count as yes;
    // an empty value and "Never" count as no.
    const std::pair<const char *, uint8_t> cases[] = {
        {"UseAlias Yes", 1}, {"USEALIAS no", 0}, {"usealias y ; one voter", 1},
        {"UseAlias", 0},     {"UseAlias 1", 1},  {"UseAlias Never", 0},
    };
    for (const auto &c : cases) {
        apply_config_line(state, c.first);
        EXPECT_EQ(door_control.use_alias, c.second) << c.first;
    }
}

// Gives each of the seven possible days a full week of lines, so that a line for another day,
// whether before or after today's, would show up as a wrong window.
TEST_F(ConfigLines, OnlyTodaysPagingLineCounts) {
    const char *days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                          "Thursday", "Friday", "Saturday"};
    for (int today = 0; today < 7; ++today) {
        ConfigReaderState day_state;
        day_state.day_of_week = today;
        for (int day = 0; day < 7; ++day) {
            // The times depend on the day: Tuesday is day 2 and gets "2:30 22", which reads as 2 *
            // 60 + 30 = 150 to 22 * 60 = 1320. The end is written without minutes to cover that
            // form too.
            std::string line = std::string(days[day]) + "PagingHours " + std::to_string(day) +
                               ":30 2" + std::to_string(day);
            apply_config_line(day_state, line.c_str());
        }
        SCOPED_TRACE(days[today]);
        EXPECT_TRUE(day_state.paging_set);
        EXPECT_EQ(day_state.paging_start, today * 60 + 30);
        EXPECT_EQ(day_state.paging_end, (20 + today) * 60);
    }
}

// The keyword ends at the first blank or tab, and blanks before the keyword and around the value
// are dropped while those inside the value stay. A semicolon starts a comment even in the middle
// of a word, and a carriage return ends the line, so "Node 9" after one is not read.
TEST_F(ConfigLines, LineFormat) {
    struct LineCase {
        const char *line;
        // -1 is what new pending settings hold, so it means that no node was given.
        int node;          // pending node afterwards
        const char *sysop; // held-back sysop name afterwards
    };
    const LineCase cases[] = {
        {"node 5 ; this node", 5, ""},
        {"  \tNODE\t\t7   \t", 7, ""},
        {"Node 3\r\n", 3, ""},
        {"nOdE 4\rNode 9", 4, ""},
        {"; Node 9", -1, ""},
        {"   ;Node 9", -1, ""},
        {"", -1, ""},
        {" \t ", -1, ""},
        {"SysopName John;Smith", -1, "John"},
        {"SysopName   John  Smith \t ", -1, "John  Smith"},
        {"SysopName\tMary\tAnn", -1, "Mary\tAnn"},
        {"SysopName", -1, ""},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(std::string("line: ") + c.line);
        pending_settings() = PendingSettings{};
        ConfigReaderState line_state;
        apply_config_line(line_state, c.line);
        EXPECT_EQ(pending_settings().node, c.node);
        EXPECT_STREQ(line_state.sysop_name, c.sysop);
    }
    EXPECT_TRUE(handled.empty());
}

// Built-in keywords are kept from the handler, so "node 2" is missing from the list. "Node5" has
// no blank after the keyword and is therefore an unknown word with an empty value, not node 5.
// Only the keyword is upper-cased.
TEST_F(ConfigLines, UnknownKeywordsReachTheHandlerUpperCased) {
    apply("ViewUnanswered Yes\nAllowAdd   No  \t\n  node 2\nNode5\nFlag\n");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"VIEWUNANSWERED", "Yes"}, {"ALLOWADD", "No"}, {"NODE5", ""}, {"FLAG", ""}};
    EXPECT_EQ(handled, expected);
    EXPECT_EQ(pending_settings().node, 2);
}

// The handler is optional: without one the unknown line is dropped and reading goes on with the
// next.
TEST_F(ConfigLines, WithoutAHandlerUnknownKeywordsAreIgnored) {
    door_control.custom_keyword_handler = nullptr;
    apply("ViewUnanswered Yes\nNode 6\n");
    EXPECT_EQ(pending_settings().node, 6);
}

TEST_F(ConfigLines, OnlyTheFirst32KeywordCharactersCount) {
    apply(std::string(40, 'k') + " value\n");
    // Stops the test here if nothing was recorded, since the next lines index the list.
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].first, std::string(32, 'K'));
    EXPECT_EQ(handled[0].second, "value");
    // A keyword renamed to 32 characters matches a longer keyword on the line.
    copy_text(door_control.ConfigKeywordTexts[0], std::string(32, 'Q').c_str());
    apply(std::string(45, 'q') + " 9\n");
    EXPECT_EQ(pending_settings().node, 9);
    apply("Node 3\n"); // the old text no longer matches
    EXPECT_EQ(pending_settings().node, 9);
    // Once its text is replaced, "Node" is an unknown keyword like any other and goes to the
    // handler.
    EXPECT_EQ(handled.back().first, "NODE");
}

TEST_F(ConfigLines, LongLinesAreReadIn256CharacterPieces) {
    // The first 256 characters are one line, the remainder starts a new one.
    apply(std::string(256, 'A') + "Node 4\n");
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].first, std::string(32, 'A'));
    EXPECT_EQ(pending_settings().node, 4);
    // A 256-character value ends exactly at the chunk; the line feed alone is an empty line.
    handled.clear();
    // "X " and 254 letters fill exactly 256 characters. The line feed that follows must count as
    // an empty line and must not swallow or shift the Node line after it.
    apply("X " + std::string(254, 'v') + "\nNode 8\n");
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].second, std::string(254, 'v'));
    EXPECT_EQ(pending_settings().node, 8);
}

// A BBSDir line alone is taken whole, however long: its path is used whole (up to the longest
// path the system takes) or marked too long, never cut into a short path and a stray line.
TEST_F(ConfigLines, ABbsDirLineIsTakenWhole) {
    const std::string path300 = "/" + std::string(299, 'p');
    // One slash and PATH_MAX - 2 letters make PATH_MAX - 1 characters, the longest path that still
    // leaves room for the closing zero byte.
    const std::string path_max = "/" + std::string(PATH_MAX - 2, 'q');
    // An empty path means that the line must be marked too long. An overlong of 0 leaves the exact
    // length unchecked, as in the row far beyond the limit, where only part of the text is kept.
    struct Case {
        std::string text;
        std::string path;
        size_t overlong;
        int node;
    } cases[] = {
        {"BBSDir " + path300 + "\nNode 5\n", path300, 0, 5},
        {"  bbsdir\t" + path300 + "  ; node " + std::string(300, 'c') + "\r\nNode 6\n", path300, 0,
         6},
        {"BBSDir " + path_max + "\nNode 7", path_max, 0, 7},
        {"BBSDir /" + std::string(PATH_MAX, 'r') + "\nNode 8\n", "", PATH_MAX + 1, 8},
        // Far beyond: only the first part is kept, enough to know it is too long.
        {"BBSDir /" + std::string(10 * PATH_MAX, 's') + "\nNode 9\n", "", 0, 9},
        // A later line that fits replaces a path that was too long.
        {"BBSDir /" + std::string(PATH_MAX, 't') + "\nBBSDir /bbs/node3\nNode 3\n", "/bbs/node3", 0,
         3},
    };
    for (const Case &c : cases) {
        door_control_reset();
        pending_settings() = PendingSettings{};
        handled.clear();
        apply(c.text);
        // Only the first 40 characters go into the failure message, as some of these texts are ten
        // times PATH_MAX long.
        EXPECT_EQ(std::string(door_control.drop_file_path), c.path) << c.text.substr(0, 40);
        if (c.overlong != 0) {
            EXPECT_EQ(door_control.drop_file_path_overlong, c.overlong);
        }
        if (c.path.empty()) {
            // Whatever the exact figure, it must exceed the longest path that fits, or the line
            // could not be told from one that does.
            EXPECT_GT(door_control.drop_file_path_overlong, size_t{PATH_MAX - 1});
        }
        EXPECT_EQ(pending_settings().node, c.node) << "the next line is read as before";
        EXPECT_TRUE(handled.empty()) << "no piece of the path became a line of its own";
    }
}

// An unknown value leaves the setting as an earlier line (or the command line) made it.
TEST_F(ConfigLines, UnknownCharsetValueChangesNothing) {
    ConfigReaderState state;
    // A value other than the CP437 left by the reset, so a fallback to the default would be
    // noticed.
    door_control.charset_setting = CHARSET_AUTO;
    apply_config_line(state, "Charset UTF-16");
    apply_config_line(state, "Charset");
    EXPECT_EQ(door_control.charset_setting, CHARSET_AUTO);
    apply_config_line(state, "Charset CP437 ; the caller's terminal is a BBS terminal");
    EXPECT_EQ(door_control.charset_setting, CHARSET_CP437);
}

// Holds for values in the pending settings as well as for those written straight to the record.
// CustomFileName is different: there the first usable line wins.
TEST_F(ConfigLines, LaterLinesWin) {
    apply("Node 2\nNode 3\nLogFileName a.log\nLogFileName b.log\n");
    EXPECT_EQ(pending_settings().node, 3);
    EXPECT_STREQ(door_control.log_file_name, "b.log");
}

TEST_F(ConfigLines, EmptyValuesReadAsZeroNoOrEmpty) {
    // The fields start with other values, so the zeros and the empty name below can come only from
    // the lines.
    door_control.max_door_time = 45;
    door_control.port_address = 0x3F8;
    copy_text(door_control.log_file_name, "JXV30.LOG");
    apply("MaximumDoorTime\nPortAddress\nLogFileName\nInactivityTimeout\n");
    EXPECT_EQ(door_control.max_door_time, 0); // no limit
    EXPECT_EQ(door_control.port_address, 0);
    EXPECT_STREQ(door_control.log_file_name, "");
    // The zero is held back with its flag set; it is apply_deferred_values that later refuses it.
    EXPECT_TRUE(state.inactivity_timeout_set);
    EXPECT_EQ(state.inactivity_timeout, 0);
}

TEST_F(ConfigLines, DoorDirLosesOneTrailingSeparator) {
    // A separator that is the whole path or follows a drive colon stays, because "C:\" is the root
    // of the drive while "C:" is its current directory. "doors//" loses just one of its two.
    const std::pair<const char *, const char *> cases[] = {
        {"/doors/jaxl/", "/doors/jaxl"},
        {"/", "/"},
        {"/doors", "/doors"},
        {"doors//", "doors/"},
        {"C:\\", "C:\\"},
        {"C:\\DOORS\\", "C:\\DOORS"},
        {"\\", "\\"},
        {"C:", "C:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        ConfigReaderState dir_state;
        apply_config_line(dir_state, (std::string("DoorDir ") + c.first).c_str());
        EXPECT_STREQ(dir_state.door_dir, c.second);
        EXPECT_TRUE(dir_state.door_dir_set);
    }
}

// The record plays the part of a session already filled from a drop file. Reading must not disturb
// it; the configuration's values replace the drop file's only when apply_deferred_values runs.
TEST_F(ConfigLines, HeldBackValuesAreAppliedLater) {
    DoorControl &d = door_control;
    d.inactivity_timeout = 200;
    d.page_duration = 15;
    d.paging_start = 480;
    d.paging_end = 1320;
    copy_text(d.sysop_name, "Drop File Sysop");
    copy_text(d.system_name, "Drop File BBS");
    apply("TuesdayPagingHours 9:30 17:00\nInactivityTimeout 90\nSysopName Config Sysop\n"
          "SystemName Config BBS\nPageDuration 30\n");
    EXPECT_EQ(d.inactivity_timeout, 200);
    EXPECT_STREQ(d.sysop_name, "Drop File Sysop");
    apply_deferred_values(state);
    // 9:30 is 9 * 60 + 30 = 570, and 17:00 is 1020.
    EXPECT_EQ(d.paging_start, 570);
    EXPECT_EQ(d.paging_end, 1020);
    EXPECT_EQ(d.inactivity_timeout, 90);
    EXPECT_STREQ(d.sysop_name, "Config Sysop");
    EXPECT_STREQ(d.system_name, "Config BBS");
    EXPECT_EQ(d.page_duration, 30);
}

TEST_F(ConfigLines, NothingHeldBackChangesNothing) {
    DoorControl &d = door_control;
    d.inactivity_timeout = 200;
    d.page_duration = 15;
    d.paging_start = 480;
    copy_text(d.sysop_name, "Drop File Sysop");
    // The state's day is Tuesday, so this line sets no flag and the deferred step has nothing to
    // copy. It must then leave the times, the name and the current directory as they were.
    apply("MondayPagingHours 1 2\n");
    const std::string before = current_directory();
    apply_deferred_values(state);
    EXPECT_EQ(d.inactivity_timeout, 200);
    EXPECT_EQ(d.page_duration, 15);
    EXPECT_EQ(d.paging_start, 480);
    EXPECT_STREQ(d.sysop_name, "Drop File Sysop");
    EXPECT_EQ(current_directory(), before);
}

TEST_F(ConfigLines, ZeroOrNegativeInactivityTimeoutKeepsTheDefault) {
    // The value is read into 16 signed bits: 40000 becomes 40000 - 65536 = -25536 and 65535
    // becomes -1. "none" has no digits and counts as zero, like the empty value.
    for (const char *value : {"0", "", "40000", "65535", "none"}) {
        SCOPED_TRACE(value);
        door_control.inactivity_timeout = 200;
        ConfigReaderState timeout_state;
        apply_config_line(timeout_state, (std::string("InactivityTimeout ") + value).c_str());
        apply_deferred_values(timeout_state);
        EXPECT_EQ(door_control.inactivity_timeout, 200);
    }
    ConfigReaderState later_zero;
    apply_config_line(later_zero, "InactivityTimeout 300");
    // The last line decides even when its value is not usable: the zero replaces the held 300, and
    // the result is the 200 already in the record, not 300.
    apply_config_line(later_zero, "InactivityTimeout 0");
    apply_deferred_values(later_zero);
    EXPECT_EQ(door_control.inactivity_timeout, 200);
}

TEST_F(ConfigLines, DoorDirChangesDirectoryAndExitChangesBack) {
    TempDirectory dir;
    const std::string start = current_directory();
    apply("DoorDir " + dir.path() + "/\n");
    EXPECT_EQ(current_directory(), start); // nothing changes while reading
    apply_deferred_values(state);
    char resolved[PATH_MAX];
    // The directory may be reached through a symbolic link, and getcwd reports the resolved path.
    ASSERT_NE(realpath(dir.path().c_str(), resolved), nullptr);
    EXPECT_EQ(current_directory(), resolved);
    // Leaves the directory before the end of the test, when the TempDirectory object goes out of
    // scope.
    restore_start_up_directory();
    EXPECT_EQ(current_directory(), start);
}

// A directory that cannot be entered is recorded as error 4 and does not end the program.
// Restoring afterwards must also work when no change took place.
TEST_F(ConfigLines, ADoorDirThatCannotBeEnteredLeavesTheDirectory) {
    const std::string start = current_directory();
    apply("DoorDir /nonexistent/jx/door\n");
    apply_deferred_values(state);
    EXPECT_EQ(current_directory(), start);
    EXPECT_EQ(door_control.last_error, 4);
    restore_start_up_directory();
    EXPECT_EQ(current_directory(), start);
}

// The custom drop file described by configuration lines.
class CustomDropLines : public ConfigLines {
  protected:
    // The base set-up comes first because it resets the record and would wipe the name. "Before"
    // then marks a user name that no custom drop file has touched.
    void SetUp() override {
        ConfigLines::SetUp();
        copy_text(door_control.user_name, "Before");
    }
    TempDirectory dir;
    // Has to stand before CustomFileName in the text, because the file is opened as soon as its
    // name is read and needs the directory by then. The line feed is included so the next line can
    // be appended directly.
    std::string bbs_dir_line() const { return "BBSDir " + dir.path() + "\n"; }
};

// Each CustomFileLine takes the next line of the file, here first name, last name and minutes, and
// the two names are joined and put into mixed case. Type 9 marks a custom drop file. No item
// supplies the city, so the location reads "Unknown Location".
TEST_F(CustomDropLines, FirstLastNameAndMinutesLeft) {
    dir.write("caller.txt", "JOHN\nSMITH\n45\n");
    apply(bbs_dir_line() + "CustomFileName caller.txt\n"
                           "CustomFileLine UserFirstName\n"
                           "CustomFileLine UserLastName\n"
                           "customfileline minutesleft\n");
    EXPECT_STREQ(door_control.user_name, "John Smith");
    EXPECT_EQ(door_control.user_time_left, 45);
    EXPECT_EQ(door_control.drop_file_type, 9);
    EXPECT_STREQ(door_control.user_location, "Unknown Location");
}

TEST_F(CustomDropLines, EveryItemLineConsumesOneFileLine) {
    dir.write("caller.txt", "1\nJOHN\nignored\nNEW YORK\n2400\n");
    apply(bbs_dir_line() + "CustomFileName caller.txt\n"
                           "CustomFileLine ComPort\n"
                           "CustomFileLine Ignore\n"
                           "CustomFileLine NoSuchItem\n" // consumes "ignored" without effect
                           "CustomFileLine City\n"
                           "CustomFileLine ModemBPS\n"
                           "CustomFileLine UserName\n" // nothing left: nothing happens
                           "CustomFileLine UserName\n");
    // Ports are counted from 0 in the record, so the file's COM port 1 is stored as 0.
    EXPECT_EQ(door_control.port, 0);
    EXPECT_STREQ(door_control.user_location, "New York");
    EXPECT_EQ(door_control.bps, 2400u);
    // The file had run out when the UserName lines came. The name is not "Before" either: with a
    // custom file open, a name that was never supplied reads "Unknown User".
    EXPECT_STREQ(door_control.user_name, "Unknown User");
}

// Whether the file is used is decided when CustomFileName is read. LocalMode is already set by
// then, so the file is not opened and the item line after it has nothing to read.
TEST_F(CustomDropLines, LocalModeBeforeTheFileNameIgnoresTheFile) {
    dir.write("caller.txt", "JOHN\n");
    apply(bbs_dir_line() + "LocalMode\nCustomFileName caller.txt\nCustomFileLine UserName\n");
    EXPECT_STREQ(door_control.user_name, "Before");
    EXPECT_EQ(door_control.drop_file_type, 0);
    EXPECT_EQ(state.custom_file, nullptr);
}

// The same lines in another order: the file is open before LocalMode is read, and turning that on
// does not close it.
TEST_F(CustomDropLines, LocalModeAfterTheFileNameDoesNot) {
    dir.write("caller.txt", "JOHN\n");
    apply(bbs_dir_line() + "CustomFileName caller.txt\nLocalMode\nCustomFileLine UserName\n");
    EXPECT_STREQ(door_control.user_name, "John");
}

// A name that cannot be opened does not use up the chance, so the second line still succeeds. From
// then on further names are ignored and the file keeps its position.
TEST_F(CustomDropLines, TheFirstUsableFileNameWins) {
    dir.write("first.txt", "FIRST\n");
    dir.write("second.txt", "SECOND\n");
    apply(bbs_dir_line() + "CustomFileName missing.txt\n" // not found: ignored
                           "CustomFileName first.txt\n"
                           "CustomFileName second.txt\n" // one is open already: ignored
                           "CustomFileLine UserName\n");
    EXPECT_STREQ(door_control.user_name, "First");
}

// Covers an item line before any file name and one after a name that was not found. Neither the
// user name nor the drop file type may change.
TEST_F(CustomDropLines, ItemLinesWithoutAnOpenFileDoNothing) {
    apply(bbs_dir_line() + "CustomFileLine UserName\nCustomFileName missing.txt\n"
                           "CustomFileLine UserName\n");
    EXPECT_STREQ(door_control.user_name, "Before");
    EXPECT_EQ(door_control.drop_file_type, 0);
}

// A file laid out as the configuration program writes it: comment blocks that begin with a
// line end, keyword lines without one, blanks kept after blank answers, and the final rule.
std::string configuration_program_file(bool paging, bool locked, bool fifo) {
    std::string f = "; JaXL VoTe v3.0 by ZyNTHaX\n;\n;\n;";
    f += "\n; Location of drop file (including filename)\nBBSDir          /bbs/node1/door.sys";
    f += "\n;\n;\n; Location of door's filez\nDoorDir         /doors/jaxl/";
    f += "\n;\n;\n; Log file name\nLogFileName           jxv30.log";
    f += "\n;\n;\n; Node Number\nNode     1";
    if (paging) {
        f += "\n;\n;\n; Sysop Paging Hours\n";
        const char *days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                              "Thursday", "Friday", "Saturday"};
        for (int day = 0; day < 7; ++day) {
            // Each keyword is padded to 27 columns, then ten blanks separate the two times.
            std::string keyword = std::string(days[day]) + "PagingHours";
            // "WednesdayPagingHours" has 20 letters and gets 7 blanks. The start hour is 9 plus
            // the day, so Tuesday, day 2, opens at 11:00.
            f += keyword + std::string(27 - keyword.size(), ' ') + std::to_string(9 + day) +
                 ":00          22:00\n";
        }
    }
    // Begins without a line end. After the paging lines, which end with one, this is a comment
    // line; without them it joins the node line as "Node     1;", and the semicolon must not spoil
    // the number.
    f += ";\n;\n; Number of beeps\nPageDuration     5";
    // The value is left blank and only the blanks after the keyword remain, which must read as 0.
    // PagePromptColour below is blank in the same way.
    f += "\n;\n;\n; Maximum Time permitted to access the door\nMaximumDoorTime     ";
    f += "\n;\n;\n; Inactivity Timeout\nInactivityTimeout     300";
    f += "\n;\n;\n; Sysop Name\nSysopName     Jane Doe";
    f += "\n;\n;\n; BBS name\nSystemName    The Cave";
    f += "\n;\n;\n; Door color options\nChatUserColour     Bright white on black\n"
         "ChatSysopColour    Magenta on black\nPagePromptColour   ";
    if (locked)
        f += "\n;\n;\n; Serial Port options\nLockedBPS     38400\nSerialPort    1";
    else
        f += "\n;\n;\n; Serial Port options\nSerialPort     1";
    f += "\n;\n;\n; Port address\nPortAddress     2F8";
    f += "\n;\n;\n; Port IRQ\nPortIRQ     3";
    f += "\n;\n;\n; Serial I/O buffer sizes\nReceiveBuffer     4096\nTransmitBuffer    2048";
    if (fifo)
        f += "\n;\n;\n; FIFO Stuff\nFIFOTriggerSize     8";
    else
        f += "\n;\n;\n; FIFO Stuff\nNoFIFO";
    // The rule follows the last semicolon directly and so belongs to a comment. Read as a line of
    // its own it would reach the handler as an unknown keyword.
    f += "\n;\n;" + std::string(80, '-');
    return f;
}

TEST_F(ConfigLines, ReadsTheConfigurationProgramsFile) {
    for (int variant = 0; variant < 8; ++variant) {
        // The three low bits of the number are the switches, so eight rounds cover every
        // combination; 5, for example, is paging and FIFO without a locked rate.
        bool paging = variant & 1, locked = variant & 2, fifo = variant & 4;
        SCOPED_TRACE(variant);
        door_control_reset();
        door_control.custom_keyword_handler = record_custom_keyword;
        // A value the file must replace: the blank MaximumDoorTime has to bring it to 0.
        door_control.max_door_time = 99;
        pending_settings() = PendingSettings{};
        handled.clear();
        ConfigReaderState file_state;
        file_state.day_of_week = 2; // Tuesday: 11:00 to 22:00 when paging hours were given
        const std::string file = configuration_program_file(paging, locked, fifo);
        apply_config_bytes(file_state, reinterpret_cast<const uint8_t *>(file.data()), file.size());
        const DoorControl &d = door_control;
        const PendingSettings &p = pending_settings();
        EXPECT_STREQ(d.drop_file_path, "/bbs/node1/door.sys");
        EXPECT_STREQ(file_state.door_dir, "/doors/jaxl");
        EXPECT_STREQ(d.log_file_name, "jxv30.log");
        EXPECT_EQ(p.node, 1); // also when the line reads "Node     1;"
        EXPECT_EQ(file_state.paging_set, paging);
        if (paging) {
            EXPECT_EQ(file_state.paging_start, 11 * 60);
            EXPECT_EQ(file_state.paging_end, 22 * 60);
        }
        EXPECT_EQ(file_state.page_duration, 5);
        EXPECT_EQ(d.max_door_time, 0);
        EXPECT_EQ(file_state.inactivity_timeout, 300);
        EXPECT_STREQ(file_state.sysop_name, "Jane Doe");
        EXPECT_STREQ(file_state.system_name, "The Cave");
        // Bright white on black is 0x0F and magenta on black 0x05. The blank PagePromptColour
        // reads as light grey, 0x07, and not as the unset 0.
        EXPECT_EQ(d.chat_user_colour, 0x0F);
        EXPECT_EQ(d.chat_sysop_colour, 0x05);
        EXPECT_EQ(d.page_prompt_colour, 0x07);
        // Without a LockedBPS line the pending rate keeps its starting value of 1.
        EXPECT_EQ(p.locked_bps, locked ? 38400u : 1u);
        EXPECT_EQ(p.forced_port, 1);
        EXPECT_EQ(d.port_address, 0x2F8);
        EXPECT_EQ(d.port_irq, 3);
        EXPECT_EQ(d.receive_buffer_size, 4096);
        EXPECT_EQ(d.transmit_buffer_size, 2048);
        EXPECT_EQ(d.no_fifo, fifo ? 0 : 1);
        EXPECT_EQ(d.fifo_trigger, fifo ? 8 : 0);
        EXPECT_TRUE(handled.empty());
    }
}

TEST_F(ConfigLines, HostileBytesNeverOverflowAField) {
    // Every keyword with an over-long value of each kind of filler, then random bytes.
    const std::string fillers[] = {std::string(300, '9'), std::string(300, 'x'),
                                   std::string(300, 'F'), std::string(300, '\xff')};
    std::string text;
    for (const std::string &filler : fillers)
        for (const char *keyword : DEFAULT_CONFIG_KEYWORDS)
            text += std::string(keyword) + " " + filler + "\n";
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the lowest bits of such a generator repeat after very few
        // steps.
        text += static_cast<char>(seed >> 16);
    }
    // A megabyte of zero bytes and one of letters, each closed by a line feed, so that "Node 17"
    // begins a new line.
    text += std::string(1 << 20, '\0') + "\n" + std::string(1 << 20, 'z') + "\nNode 17\n";
    apply(text);

    const DoorControl &d = door_control;
    auto terminated = [](const char *field, size_t size) {
        // Searches only inside the field. strlen would read on past the end if the closing zero
        // byte were missing.
        return memchr(field, '\0', size) != nullptr;
    };
    EXPECT_TRUE(terminated(d.drop_file_path, sizeof d.drop_file_path));
    EXPECT_TRUE(terminated(d.log_file_name, sizeof d.log_file_name));
    EXPECT_TRUE(terminated(d.swapping_dir, sizeof d.swapping_dir));
    EXPECT_TRUE(terminated(d.personality_name, sizeof d.personality_name));
    EXPECT_TRUE(terminated(d.disable_dtr_string, sizeof d.disable_dtr_string));
    EXPECT_TRUE(terminated(state.sysop_name, sizeof state.sysop_name));
    EXPECT_TRUE(terminated(state.system_name, sizeof state.system_name));
    EXPECT_TRUE(terminated(state.door_dir, sizeof state.door_dir));
    for (const auto &call : handled) {
        // The handler may rely on these limits: 32 characters for a keyword, and for a value no
        // more than the 256 of one piece.
        EXPECT_LE(call.first.size(), 32u);
        EXPECT_LE(call.second.size(), 256u);
    }
    // The reader is still in step after all of it.
    EXPECT_EQ(pending_settings().node, 17);
}

} // namespace
