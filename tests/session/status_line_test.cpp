// The status line on rows 24 and 25: the pages as cells, the page changes, the move-up when
// leaving the page without status line, the refresh of page 0 and the sysop keys it assigns.
#include <gtest/gtest.h>

#include <string>

#include "session/door_control.h"
#include "session/input.h"
#include "session/status_line.h"
#include "terminal/console.h"
#include "tests/harness/session_harness.h"

namespace {

using Mode = ScriptedSession::Mode;

// 69 blanks plus 11 characters make exactly 80 columns, so the bracket stands in column 70,
// "[Node:" ends in column 75 and the node number goes into columns 77 to 80.
const std::string NODE_TEXT = std::string(69, ' ') + "[Node:     ";
// This is one column short of the screen width, so tests compare it with columns 1 to 79 of row 25
// and check column 80 separately.
const std::string ROW25_TEXT =
    "Security:        Time:                                               [F9]=Help ";
const std::string HELP_ROW24 =
    "  Alt: [C]hat [H]angup [L]ockout [J]Dos [K]eyboard-Off [D]rop to BBS            ";

// Columns and rows count from 1 as on the screen, and both ends are included, so row_text(25, 40,
// 51) gives 12 characters. Attributes are dropped; cell() is there for those.
std::string row_text(int row, int from = 1, int to = SCREEN_COLUMNS) {
    std::string text;
    for (int column = from; column <= to; ++column)
        text += static_cast<char>(console_screen().cells[row - 1][column - 1].character);
    return text;
}

// Takes the column first, like console_set_cursor, while the cells array is indexed by row first.
Cell cell(int column, int row) {
    return console_screen().cells[row - 1][column - 1];
}

// Replaces as many columns as the text has and leaves the rest, so "60 mins   " at column 24
// covers columns 24 to 33. The row keeps its length only while the text ends inside it. The row is
// passed by value, which leaves the shared constants untouched.
std::string overlay(std::string row, int column, const std::string &text) {
    row.replace(static_cast<size_t>(column - 1), text.size(), text);
    return row;
}

// The text must not be longer than the width, because the subtraction is unsigned and would wrap
// to a huge count.
std::string pad(const std::string &text, size_t width) {
    return text + std::string(width - text.size(), ' ');
}

// Draws page 0 again from the current record.
void redraw_session_page() {
    // Asking for the page already shown does nothing unless this flag is set. It is cleared again
    // afterwards so that later calls in the same test follow the ordinary rule.
    door_control.status_redraw = 1;
    set_status_line(0);
    door_control.status_redraw = 0;
}

// The session is started in the constructor, so each test begins with page 0 already drawn.
// Changes a test makes to door_control afterwards show only after a redraw or a refresh.
struct StatusLine : ::testing::Test {
    explicit StatusLine(Mode mode = Mode::remote_ansi) : session(mode) { session.start(); }
    ScriptedSession session;
};

// With UseAlias the caller is named by the drop file's alias, and by the name when the drop
// file gave none; without it always by the name.
TEST_F(StatusLine, CallerShownByTheAliasWithUseAlias) {
    const struct {
        uint8_t use_alias;
        const char *alias;
        const char *shown;
    } cases[] = {
        {1, "Sysop Sam", "Sysop Sam"},
        {1, "", "Test Caller"},
        {0, "Sysop Sam", "Test Caller"},
    };
    // The cases share one session. The first replaces the longer "Test Caller" drawn at start-up
    // with "Sysop Sam", and padding to 40 columns proves that the two extra characters at the end
    // of the old line are blanked.
    for (const auto &c : cases) {
        door_control.use_alias = c.use_alias;
        copy_text(door_control.user_alias, c.alias);
        EXPECT_STREQ(caller_name(), c.shown);
        redraw_session_page();
        EXPECT_EQ(row_text(24, 1, 40), pad(std::string(c.shown) + " of Testville at 38400 BPS", 40))
            << c.alias;
    }
}

TEST_F(StatusLine, StartUpShowsTheSessionPage) {
    ASSERT_EQ(door_control.status_page, 0);
    // Stops here if the record's text differs from the constant, since the expected row 24 below
    // is built on it.
    ASSERT_EQ(std::string(door_control.text_status_node), NODE_TEXT);
    std::string row24 = overlay(NODE_TEXT, 1, "Test Caller of Testville at 38400 BPS");
    row24 = overlay(row24, 77, "1]");
    EXPECT_EQ(row_text(24), row24);
    std::string row25 = overlay(ROW25_TEXT, 11, "10");
    // The time field is ten columns wide with its trailing blanks, so a shorter time overwrites a
    // longer one completely.
    row25 = overlay(row25, 24, "60 mins   ");
    row25 = overlay(row25, 40, "[ANSI]");
    EXPECT_EQ(row_text(25, 1, 79), row25);
    for (int column = 1; column <= 80; ++column)
        EXPECT_EQ(cell(column, 24).attribute, 0x70);
    for (int column = 1; column <= 79; ++column)
        EXPECT_EQ(cell(column, 25).attribute, 0x70);
    // The text window ends at row 23, which keeps the caller's output off the two status rows.
    TextInfo info = console_get_text_info();
    EXPECT_EQ(info.window_top, 1);
    EXPECT_EQ(info.window_bottom, 23);
    EXPECT_EQ(info.window_left, 1);
    EXPECT_EQ(info.window_right, 80);
    EXPECT_TRUE(console_screen().caret_visible);
}

struct FlagCase {
    const char *name;
    uint8_t ansi, avatar;
    // Twelve columns hold both marks: "[ANSI]" in 40 to 45, a blank in 46 and "[AVT]" in 47 to 51.
    // Each mark keeps its place when the other is missing.
    std::string at_40; // columns 40-51 of row 25
};

// GoogleTest uses this to print the parameter by name in its messages.
std::ostream &operator<<(std::ostream &out, const FlagCase &c) {
    return out << c.name;
}

// StatusLine already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TerminalMarks : public StatusLine, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(TerminalMarks, ShowAnsiAndAvatar) {
    door_control.user_ansi = GetParam().ansi;
    door_control.user_avatar = GetParam().avatar;
    redraw_session_page();
    EXPECT_EQ(row_text(25, 40, 51), GetParam().at_40);
}

INSTANTIATE_TEST_SUITE_P(Flags, TerminalMarks,
                         ::testing::Values(FlagCase{"none", 0, 0, std::string(12, ' ')},
                                           FlagCase{"ansi", 1, 0, "[ANSI]      "},
                                           FlagCase{"avatar", 0, 1, "       [AVT]"},
                                           FlagCase{"both", 1, 1, "[ANSI] [AVT]"}));

struct NodeCase {
    uint16_t node;
    // Four columns remain up to the screen edge, enough for three digits and the bracket. 999
    // fills them exactly; 1000 would need a fifth, so "?" takes its place.
    std::string at_77;
};

class NodeNumber : public StatusLine, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(NodeNumber, ShowsBelow1000Only) {
    door_control.node = GetParam().node;
    redraw_session_page();
    EXPECT_EQ(row_text(24, 77, 80), GetParam().at_77);
}

INSTANTIATE_TEST_SUITE_P(Nodes, NodeNumber,
                         ::testing::Values(NodeCase{1, "1]  "}, NodeCase{42, "42] "},
                                           NodeCase{999, "999]"}, NodeCase{1000, "?]  "},
                                           NodeCase{65535, "?]  "}));

TEST_F(StatusLine, WantChatKeyboardAndSysopNextMarks) {
    door_control.user_wants_chat = 1;
    door_control.user_keyboard_on = 0;
    door_control.sysop_next = 1;
    redraw_session_page();
    // The two marks that call for attention use attribute 0xF0, which differs from the line's 0x70
    // only in bit 7; "[SN]" stays in 0x70.
    EXPECT_EQ(row_text(25, 57, 67), "[Want-Chat]");
    EXPECT_EQ(row_text(24, 58, 67), "[Keyboard]");
    EXPECT_EQ(row_text(25, 35, 39), "[SN] ");
    for (int column = 57; column <= 67; ++column)
        EXPECT_EQ(cell(column, 25).attribute, 0xF0);
    for (int column = 58; column <= 67; ++column)
        EXPECT_EQ(cell(column, 24).attribute, 0xF0);
    EXPECT_EQ(cell(35, 25).attribute, 0x70);
    // Column 57 is just left of "[Keyboard]", so this shows that the mark's attribute does not
    // spill over.
    EXPECT_EQ(cell(57, 24).attribute, 0x70);
}

TEST_F(StatusLine, CallerLineUsesThePortSpeedWhenNoConnectSpeed) {
    door_control.connect_bps = 0;
    door_control.bps = 2400;
    redraw_session_page();
    EXPECT_EQ(row_text(24, 1, 37), "Test Caller of Testville at 2400 BPS ");
    // bps is still 2400 here, so the new text proves that a connect speed other than 0 takes
    // precedence.
    door_control.connect_bps = 115200;
    redraw_session_page();
    EXPECT_EQ(row_text(24, 1, 38), "Test Caller of Testville at 115200 BPS");
}

TEST_F(StatusLine, LongCallerTextsAreCutAtTheScreenEdge) {
    copy_text(door_control.user_name, std::string(40, 'N').c_str());
    copy_text(door_control.user_location, std::string(40, 'L').c_str());
    redraw_session_page();
    EXPECT_EQ(row_text(24, 1, 35), std::string(35, 'N'));
    EXPECT_EQ(row_text(25, 1, 9), "Security:"); // nothing wrapped into row 25
    // Had writing past the last column scrolled the screen, row 24 would have moved up into this
    // row.
    EXPECT_EQ(row_text(23), std::string(80, ' '));
}

TEST_F(StatusLine, RefreshRedrawsTimeAndFlags) {
    door_control.user_time_left = 7;
    door_control.sysop_next = 1;
    door_control.user_ansi = 0;
    door_control.user_avatar = 1;
    door_control.user_keyboard_on = 0;
    door_control.user_wants_chat = 1;
    // Unlike redraw_session_page, this call updates the page in place, without a page change or
    // the redraw flag.
    builtin_status_line(10);
    EXPECT_EQ(row_text(25, 24, 33), "7 mins    ");
    EXPECT_EQ(row_text(25, 35, 52), "[SN]        [AVT] ");
    EXPECT_EQ(row_text(24, 58, 67), "[Keyboard]");
    EXPECT_EQ(row_text(25, 57, 67), "[Want-Chat]");
    EXPECT_EQ(cell(58, 24).attribute, 0xF0);

    // Every flag is now the reverse of the first half, so the refresh must also erase marks and
    // put attribute 0x70 back where 0xF0 was.
    door_control.sysop_next = 0;
    door_control.user_ansi = 1;
    door_control.user_avatar = 0;
    door_control.user_keyboard_on = 1;
    door_control.user_wants_chat = 0;
    builtin_status_line(10);
    EXPECT_EQ(row_text(25, 35, 52), "     [ANSI]       ");
    EXPECT_EQ(row_text(24, 58, 67), std::string(10, ' '));
    EXPECT_EQ(row_text(25, 57, 67), std::string(11, ' '));
    EXPECT_EQ(cell(58, 24).attribute, 0x70);
    EXPECT_EQ(cell(60, 25).attribute, 0x70);
}

// A door may replace the marks' texts; the refresh shows the same texts the page was drawn with.
TEST_F(StatusLine, RefreshUsesTheRecordsMarkTexts) {
    door_control.text_status_sysop_next = "<SN> ";
    door_control.text_status_keyboard = "{Tastatur}";
    door_control.text_status_want_chat = "{Chat-Bitte}";
    door_control.sysop_next = 1;
    door_control.user_keyboard_on = 0;
    door_control.user_wants_chat = 1;
    redraw_session_page();
    builtin_status_line(10);
    EXPECT_EQ(row_text(25, 35, 39), "<SN> ");
    EXPECT_EQ(row_text(24, 58, 67), "{Tastatur}");
    // The replacement text has 12 characters, but only the mark's 11 columns, 57 to 67, are read,
    // so the closing brace is not part of the comparison.
    EXPECT_EQ(row_text(25, 57, 67), "{Chat-Bitte");
}

TEST_F(StatusLine, HelpPageAndPageWithoutStatusLine) {
    set_status_line(7);
    EXPECT_EQ(door_control.status_page, 7);
    EXPECT_EQ(row_text(24), HELP_ROW24);
    EXPECT_EQ(row_text(25), std::string(door_control.text_help_row25).substr(0, 80));
    EXPECT_EQ(cell(1, 25).attribute, 0x70);
    EXPECT_EQ(console_get_text_info().window_bottom, 23);

    set_status_line(8);
    EXPECT_EQ(door_control.status_page, 8);
    // Leaving the status rows to the caller means blanking them in attribute 7 and opening the
    // window down to row 25.
    for (int row = 24; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column)
            EXPECT_EQ(cell(column, row), (Cell{' ', 7}));
    EXPECT_EQ(console_get_text_info().window_bottom, 25);
}

TEST_F(StatusLine, SessionPageLeavesNothingOfTheHelpPageBehind) {
    set_status_line(7);
    set_status_line(0);
    // The session page's own text for row 25 ends at column 79, so column 80 has to be cleared
    // separately or the help page would show through.
    EXPECT_EQ(cell(80, 25), (Cell{' ', 0x70}));
    EXPECT_EQ(cell(80, 24), (Cell{' ', 0x70}));
}

TEST_F(StatusLine, Pages1To6DrawNothingButKeepTheWindow) {
    set_status_line(7);
    // The help page serves as a known background: any drawing by pages 1 to 6 would change these
    // rows.
    std::string row24 = row_text(24), row25 = row_text(25);
    for (int page = 1; page <= 6; ++page) {
        set_status_line(page);
        EXPECT_EQ(door_control.status_page, page);
        EXPECT_EQ(row_text(24), row24);
        EXPECT_EQ(row_text(25), row25);
        EXPECT_EQ(console_get_text_info().window_bottom, 23);
    }
}

TEST_F(StatusLine, PageOutsideTheRangeIsPageZero) {
    // Moving to page 8 first makes the later 0 meaningful, as the page would otherwise have been 0
    // all along. The same is done before the negative number.
    set_status_line(8);
    set_status_line(12);
    EXPECT_EQ(door_control.status_page, 0);
    EXPECT_EQ(row_text(24, 70, 75), "[Node:");
    set_status_line(8);
    set_status_line(-1);
    EXPECT_EQ(door_control.status_page, 0);
}

TEST_F(StatusLine, SamePageIsNotRedrawnUnlessAsked) {
    // A foreign "X" marks the cell: it survives a plain request for the current page, and the
    // forced redraw puts back the "T" of "Test Caller".
    console_put_text(1, 24, "X", 1, 7);
    set_status_line(0);
    EXPECT_EQ(cell(1, 24), (Cell{'X', 7}));
    redraw_session_page();
    EXPECT_EQ(cell(1, 24).character, 'T');
}

TEST_F(StatusLine, DisabledStatusLineDoesNothing) {
    door_control.status_line_enabled = 0;
    set_status_line(7);
    EXPECT_EQ(door_control.status_page, 0);
    EXPECT_EQ(row_text(24, 70, 75), "[Node:");
}

TEST_F(StatusLine, TextInfoIsKept) {
    // Values unlike those of the status line, so that drawing it without restoring attribute and
    // cursor would be noticed.
    console_set_attribute(0x1E);
    console_set_cursor(5, 7);
    console_set_scrolling(true);
    set_status_line(7);
    TextInfo info = console_get_text_info();
    EXPECT_EQ(info.attribute, 0x1E);
    EXPECT_EQ(info.cursor_column, 5);
    EXPECT_EQ(info.cursor_row, 7);
    EXPECT_TRUE(console_screen().caret_visible);
}

struct MoveUpCase {
    int cursor_row; // where the caller's text ended while no status line showed
    // The shift is the number of rows by which the cursor lies below row 23, and never less than
    // 0: 25 gives 2, 24 gives 1, while 23 and 5 give 0.
    int shift;      // rows the screen moves up
};

class LeavingPage8 : public StatusLine, public ::testing::WithParamInterface<MoveUpCase> {};

TEST_P(LeavingPage8, MovesTheScreenUpSoTheLastLineStaysInSight) {
    set_status_line(8);
    // Each row carries its own number, so whichever text lands in row 1 tells how far the screen
    // moved.
    for (int row = 1; row <= 25; ++row) {
        console_set_cursor(1, row);
        console_write_string(("line " + std::to_string(row)).c_str());
    }
    console_set_cursor(9, GetParam().cursor_row);
    set_status_line(0);
    int shift = GetParam().shift;
    EXPECT_EQ(row_text(1, 1, 8), pad("line " + std::to_string(1 + shift), 8));
    EXPECT_EQ(row_text(23, 1, 8), pad("line " + std::to_string(23 + shift), 8));
    EXPECT_EQ(row_text(24, 70, 75), "[Node:");
    int column, row;
    console_get_cursor(&column, &row);
    EXPECT_EQ(column, 9);
    EXPECT_EQ(row, GetParam().cursor_row - shift);
}

INSTANTIATE_TEST_SUITE_P(Rows, LeavingPage8,
                         ::testing::Values(MoveUpCase{25, 2}, MoveUpCase{24, 1}, MoveUpCase{23, 0},
                                           MoveUpCase{5, 0}));

TEST_F(StatusLine, NoMoveUpWhenNotLeavingPage8) {
    set_status_line(7);
    // Row 23 holds the last line of the window, and a move-up by even one row would carry this
    // text away.
    console_set_cursor(1, 23);
    console_write_string("kept");
    set_status_line(0);
    EXPECT_EQ(row_text(23, 1, 4), "kept");
}

TEST_F(StatusLine, InitialiseAssignsTheSysopKeys) {
    // Start-up has already assigned this key, so it is cleared to prove that the call below sets
    // it.
    door_control.key_chat = 0;
    builtin_status_line(20);
    const DoorControl &d = door_control;
    EXPECT_EQ(d.key_chat, 0x2E00);
    EXPECT_EQ(d.key_shell, 0x2400);
    EXPECT_EQ(d.key_drop_to_bbs, 0x2000);
    EXPECT_EQ(d.key_hangup, 0x2300);
    EXPECT_EQ(d.key_keyboard_off, 0x2500);
    EXPECT_EQ(d.key_less_time, 0x5000);
    EXPECT_EQ(d.key_lockout, 0x2600);
    EXPECT_EQ(d.key_more_time, 0x4800);
    EXPECT_EQ(d.key_sysop_next, 0x3100);
    // The index is the page number. Pages 1 to 6, which draw nothing, get 0 instead of a key.
    const uint16_t pages[9] = {0x3B00, 0, 0, 0, 0, 0, 0, 0x4300, 0x4400};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(d.status_keys[i], pages[i]) << i;
}

// The page keys and the time keys as the sysop presses them, through supervision.
TEST_F(StatusLine, SysopKeysSwitchPagesAndChangeTheLine) {
    // The sysop's key is acted on while get_key waits and is not returned to the door; the
    // caller's letter then ends the wait. A result of -1 means that the function returned without
    // the session exiting.
    session.script({sysop(0x4300), caller("a")}); // F9
    int code = run_until_exit([] { EXPECT_EQ(get_key(true), 'a'); });
    ASSERT_EQ(code, -1);
    EXPECT_EQ(row_text(24), HELP_ROW24);
    session.script({sysop(0x4400), caller("b")}); // F10
    code = run_until_exit([] { EXPECT_EQ(get_key(true), 'b'); });
    ASSERT_EQ(code, -1);
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    // F1, Up, Alt-K; the caller's keyboard is then off, so the sysop types the last key.
    session.script({sysop(0x3B00), sysop(0x4800), sysop(0x2500), sysop('c')});
    code = run_until_exit([] { EXPECT_EQ(get_key(true), 'c'); });
    ASSERT_EQ(code, -1);
    // The Up key added one minute to the 60 the session started with.
    EXPECT_EQ(row_text(25, 24, 33), "61 mins   ");
    EXPECT_EQ(row_text(24, 58, 67), "[Keyboard]");
}

class LocalStatusLine : public StatusLine {
  protected:
    // TEST_F builds its fixture without arguments, so another mode needs a class of its own that
    // passes it on.
    LocalStatusLine() : StatusLine(Mode::local) {}
};

TEST_F(LocalStatusLine, LocalSessionShowsZeroSpeed) {
    EXPECT_EQ(row_text(24, 1, 33), "Test Caller of Testville at 0 BPS");
}

} // namespace
