// The local ANSI and AVATAR renderer: bytes in, cells, cursor and applied colours out.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "terminal/console.h"

namespace {

// Attributes reported by the renderer through record_attribute, oldest first. The callback and the
// tests share this one list, so it has to be emptied before each fresh rendering, or reports from
// an earlier test would be counted.
std::vector<int> applied;
void record_attribute(uint8_t attribute) {
    applied.push_back(attribute);
}

// Rows and columns count from 1 on the whole screen, whatever window is set, and "to" is included:
// row_text(1, 1, 4) reads cells[0][0] to cells[0][3].
std::string row_text(int row, int from = 1, int to = SCREEN_COLUMNS) {
    std::string text;
    for (int column = from; column <= to; ++column)
        text += static_cast<char>(console_screen().cells[row - 1][column - 1].character);
    return text;
}

// Takes the column first, although the array is indexed by row first. The cell comes back as a
// copy, so later rendering does not change it.
Cell cell(int column, int row) {
    return console_screen().cells[row - 1][column - 1];
}

// Passes the string's own length, so NUL bytes reach the renderer, provided the string was built
// with an explicit length.
void render(const std::string &bytes) {
    console_emulate(bytes.data(), bytes.size(), record_attribute);
}

// Column first, then row, relative to the window: after a form feed in a window that starts on row
// 2, this gives (1, 1).
std::pair<int, int> cursor() {
    int column, row;
    console_get_cursor(&column, &row);
    return {column, row};
}

class Renderer : public ::testing::Test {
  protected:
    // A test may end with insert mode still on, so the emulation state is reset along with the
    // console; otherwise the next test's first characters could be inserted.
    void SetUp() override {
        console_initialise(false);
        console_emulate_reset();
        applied.clear();
    }
};

struct CursorCase {
    const char *name;
    std::string bytes;
    int column, row; // cursor afterwards, relative to the window
};

// Lets GoogleTest print a failing case by its name instead of dumping the struct's bytes.
std::ostream &operator<<(std::ostream &out, const CursorCase &c) {
    return out << c.name;
}

class RendererCursor : public Renderer, public ::testing::WithParamInterface<CursorCase> {};

// SetUp runs for each case, so the moves start from a fresh console. A case that needs room to
// move first positions the cursor itself.
TEST_P(RendererCursor, EndsAt) {
    render(GetParam().bytes);
    EXPECT_EQ(cursor(), std::make_pair(GetParam().column, GetParam().row));
}

// ANSI and AVATAR positions both give the row before the column, while the expected values are
// column, then row: 0x16 0x08 0x05 0x0a ends at 10, 5. The combined AVATAR case starts there, goes
// up two to row 3 and down one to row 4, then left one to column 9 and right two to column 11.
// Out-of-range targets stop at the edge: 0x63 and 0xc8 are row 99 and column 200, giving 80, 25.
INSTANTIATE_TEST_SUITE_P(
    Moves, RendererCursor,
    ::testing::Values(CursorCase{"position_H", "\x1b[5;10H", 10, 5},
                      CursorCase{"position_f", "\x1b[7;3f", 3, 7},
                      CursorCase{"position_default_home", "\x1b[12;12H\x1b[H", 1, 1},
                      CursorCase{"position_row_only", "\x1b[4H", 1, 4},
                      CursorCase{"position_zero_is_one", "\x1b[0;0H", 1, 1},
                      CursorCase{"position_clamped", "\x1b[99;200H", 80, 25},
                      CursorCase{"up", "\x1b[10;10H\x1b[3A", 10, 7},
                      CursorCase{"up_default_one", "\x1b[10;10H\x1b[A", 10, 9},
                      CursorCase{"up_zero_is_one", "\x1b[10;10H\x1b[0A", 10, 9},
                      CursorCase{"up_stops_at_top", "\x1b[3;10H\x1b[9A", 10, 1},
                      CursorCase{"down", "\x1b[10;10H\x1b[2B", 10, 12},
                      CursorCase{"down_stops_at_bottom", "\x1b[10;10H\x1b[40B", 10, 25},
                      CursorCase{"right", "\x1b[10;10H\x1b[5C", 15, 10},
                      CursorCase{"right_stops_at_edge", "\x1b[10;10H\x1b[200C", 80, 10},
                      CursorCase{"left", "\x1b[10;10H\x1b[3D", 7, 10},
                      CursorCase{"left_stops_at_edge", "\x1b[10;10H\x1b[30D", 1, 10},
                      CursorCase{"save_restore", "\x1b[4;6H\x1b[s\x1b[20;20H\x1b[u", 6, 4},
                      CursorCase{"home_by_private_9h", "\x1b[9;9H\x1b[?9h", 1, 1},
                      CursorCase{"other_h_ignored", "\x1b[9;9H\x1b[9h\x1b[?9;1h\x1b[?7h", 9, 9},
                      CursorCase{"l_ignored", "\x1b[9;9H\x1b[?9l", 9, 9},
                      CursorCase{"unknown_final_ignored", "\x1b[9;9H\x1b[5z", 9, 9},
                      CursorCase{"private_count_up_ignored", "\x1b[9;9H\x1b[?2A", 9, 9},
                      CursorCase{"private_count_down_ignored", "\x1b[9;9H\x1b[?2B", 9, 9},
                      CursorCase{"private_count_right_ignored", "\x1b[9;9H\x1b[?2C", 9, 9},
                      CursorCase{"private_count_left_ignored", "\x1b[9;9H\x1b[?2D", 9, 9},
                      CursorCase{"avatar_position", "\x16\x08\x05\x0a", 10, 5},
                      CursorCase{"avatar_up_down_left_right",
                                 "\x16\x08\x05\x0a\x16\x03\x16\x03\x16\x04\x16\x05"
                                 "\x16\x06\x16\x06",
                                 11, 4},
                      CursorCase{"avatar_moves_stop_at_edges", "\x16\x03\x16\x05", 1, 1},
                      CursorCase{"avatar_position_clamped", "\x16\x08\x63\xc8", 80, 25}));

struct ColourCase {
    const char *name;
    // Set before the bytes are rendered, so a case can show which bits a code keeps as well as
    // which it changes.
    uint8_t start;
    std::string bytes;
    uint8_t expect;
};

std::ostream &operator<<(std::ostream &out, const ColourCase &c) {
    return out << c.name;
}

class RendererColour : public Renderer, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(RendererColour, SetsAndReportsTheAttribute) {
    console_set_attribute(GetParam().start);
    render(GetParam().bytes);
    EXPECT_EQ(console_get_attribute(), GetParam().expect);
    // console_set_attribute is not given the callback, so an entry here comes from the rendered
    // bytes. Checked with ASSERT because back() on an empty vector is undefined.
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back(), GetParam().expect);
}

// An attribute holds the foreground in bits 0-2, bright in 0x08, the background in bits 4-6 and
// flashing in 0x80. ANSI numbers have red and blue the other way round from the attribute: 31
// gives 4, 34 gives 1, and 46 turns 0x87 into 0xB7. Parameters act from left to right: 0;1;33;44
// goes 0x07, 0x0F, 0x0E, 0x1E. Reverse swaps whole halves, so in 0x1E the bright bit becomes the
// flashing bit of 0xE1.
INSTANTIATE_TEST_SUITE_P(
    Codes, RendererColour,
    ::testing::Values(
        ColourCase{"reset", 0x1F, "\x1b[0m", 0x07},
        ColourCase{"empty_is_reset", 0x1F, "\x1b[m", 0x07},
        ColourCase{"bright", 0x07, "\x1b[1m", 0x0F},
        ColourCase{"not_bright", 0x1F, "\x1b[2m", 0x17},
        ColourCase{"underline_gives_blue_keeps_rest", 0xCE, "\x1b[4m", 0xC9},
        ColourCase{"flashing", 0x07, "\x1b[5m", 0x87},
        ColourCase{"reverse_swaps_halves", 0x1E, "\x1b[7m", 0xE1},
        ColourCase{"concealed_foreground_is_background", 0x1E, "\x1b[8m", 0x11},
        ColourCase{"concealed_drops_bright", 0x3F, "\x1b[8m", 0x33},
        ColourCase{"ansi_red_is_attribute_4", 0x07, "\x1b[31m", 0x04},
        ColourCase{"ansi_blue_is_attribute_1", 0x07, "\x1b[34m", 0x01},
        ColourCase{"ansi_yellow_is_attribute_6", 0x0F, "\x1b[33m", 0x0E},
        ColourCase{"background_cyan", 0x87, "\x1b[46m", 0xB7},
        ColourCase{"black_on_white", 0x07, "\x1b[30;47m", 0x70},
        ColourCase{"sequence_in_order", 0x07, "\x1b[0;1;33;44m", 0x1E},
        ColourCase{"unknown_parameters_skipped", 0x07, "\x1b[99;1;38;?5m", 0x0F},
        ColourCase{"ten_parameters_fit", 0x07, "\x1b[0;0;0;0;0;0;0;0;0;1m", 0x0F},
        ColourCase{"bright_blue", 0x07, "\x1b[1;34m", 0x09},
        ColourCase{"avatar_attribute", 0x07, "\x16\x01\x1e", 0x1E},
        ColourCase{"avatar_attribute_with_blink_bit", 0x07, "\x16\x01\x9f", 0x9F},
        ColourCase{"avatar_flashing", 0x1E, "\x16\x02", 0x9E},
        ColourCase{"avatar_form_feed_gives_7", 0x1E, "\x0c", 0x07},
        ColourCase{"avatar_clear_area_sets_attribute", 0x07, "\x16\x0c\x2f\x01\x01", 0x2F},
        ColourCase{"avatar_fill_area_sets_attribute", 0x07, "\x16\x0d\x4f\x41\x01\x01", 0x4F}));

TEST_F(Renderer, TextIsDrawnInTheCurrentAttribute) {
    render("\x1b[1;33;44mHi\x1b[0m!");
    EXPECT_EQ(cell(1, 1), (Cell{'H', 0x1E}));
    EXPECT_EQ(cell(2, 1), (Cell{'i', 0x1E}));
    EXPECT_EQ(cell(3, 1), (Cell{'!', 0x07}));
    // One report for each sequence, not for each parameter: 1;33;44 changes three things but adds
    // a single entry.
    EXPECT_EQ(applied, (std::vector<int>{0x1E, 0x07}));
}

TEST_F(Renderer, EraseDisplayOnlyWithParameterTwo) {
    render("text");
    render("\x1b[J\x1b[0J\x1b[1J");
    EXPECT_EQ(row_text(1, 1, 4), "text");
    console_set_attribute(0x1F);
    render("\x1b[2J");
    EXPECT_EQ(row_text(1, 1, 4), "    ");
    // Blanks take the attribute current at the time of the erase, here 0x1F, not the default 0x07.
    EXPECT_EQ(cell(1, 1).attribute, 0x1F);
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST_F(Renderer, EraseLineOnlyWithoutParameterOrZero) {
    // The cursor is put on column 3 first. Had either 1K or 2K acted, letters of the row would be
    // gone before the plain K is tried.
    render("abcdefgh\x1b[1;3H\x1b[1K\x1b[2K");
    EXPECT_EQ(row_text(1, 1, 8), "abcdefgh");
    render("\x1b[K");
    // The cell under the cursor is erased too: from column 3 on, only "ab" is left.
    EXPECT_EQ(row_text(1, 1, 8), "ab      ");
    render("\x1b[2;1Habcdef\x1b[2;4H\x1b[0K");
    EXPECT_EQ(row_text(2, 1, 6), "abc   ");
}

TEST_F(Renderer, EscapeNotFollowedByBracketDrawsBoth) {
    // The second ESC of the pair is drawn at once and does not wait for a bracket of its own, so
    // four cells are filled when the call returns.
    render("\x1bx\x1b\x1b");
    EXPECT_EQ(cell(1, 1).character, 0x1B);
    EXPECT_EQ(cell(2, 1).character, 'x');
    EXPECT_EQ(cell(3, 1).character, 0x1B);
    EXPECT_EQ(cell(4, 1).character, 0x1B);
}

TEST_F(Renderer, ControlCharacters1_6_11AreDrawn) {
    // After 0x16 these same values are AVATAR commands; on their own they are glyphs.
    render("\x01\x06\x0b");
    EXPECT_EQ(row_text(1, 1, 3), "\x01\x06\x0b");
}

// The limits are three characters to a parameter and ten parameters. A sequence beyond either is
// swallowed up to and including its final letter, so only the A, B and C that follow are drawn.
// Since every parameter of the second one is 1, applying even part of it would leave the text
// bright.
TEST_F(Renderer, OverlongSequencesAreDroppedWithoutEffect) {
    render("\x1b[1234mA");                  // a parameter of four characters
    render("\x1b[1;1;1;1;1;1;1;1;1;1;1mB"); // eleven parameters
    render("\x1b[" + std::string(5000, '9') + "mC");
    EXPECT_EQ(row_text(1, 1, 3), "ABC");
    EXPECT_EQ(console_get_attribute(), 0x07);
    EXPECT_TRUE(applied.empty());
}

TEST_F(Renderer, ControlCharacterEndsAnUnfinishedSequenceAndActs) {
    // The carriage return and line feed still move the cursor to column 1 of row 2. Were the
    // sequence still open, A would be its final letter, cursor up, and would not be drawn.
    render("\x1b[1\r\nA");
    EXPECT_EQ(cell(1, 2).character, 'A');
    render("\x1b[12;3\x1b[5;5HB"); // a new sequence starts at the second ESC
    EXPECT_EQ(cell(5, 5).character, 'B');
}

TEST_F(Renderer, PositionsAreRelativeToTheWindow) {
    console_set_window(1, 1, 80, 23);
    render("\x1b[25;1HX");
    // Row 25 is clamped to the window's last row, 23, not to the screen's.
    EXPECT_EQ(cell(1, 23).character, 'X');
    console_set_window(11, 6, 30, 10);
    render("\x1b[2;3HY\x16\x08\x01\x01Z");
    // cell() takes screen coordinates: row 2, column 3 in a window starting at column 11, row 6 is
    // column 13, row 7.
    EXPECT_EQ(cell(13, 7).character, 'Y');
    EXPECT_EQ(cell(11, 6).character, 'Z');
}

TEST_F(Renderer, AvatarFormFeedClearsTheWindow) {
    render("text");
    console_set_window(1, 2, 80, 25);
    console_set_attribute(0x1F);
    render("\x1b[3;3Hxx\x0c");
    EXPECT_EQ(row_text(1, 1, 4), "text"); // outside the window
    // The form feed sets the attribute to 7 before it clears, so the blanks are 0x07 although 0x1F
    // was current.
    EXPECT_EQ(cell(3, 4), (Cell{' ', 0x07}));
    EXPECT_EQ(cursor(), std::make_pair(1, 1));
}

TEST_F(Renderer, AvatarCharacterRepeat) {
    // The command is 0x19, the character, then the count. The explicit length of 8 keeps the zero
    // count in the string; with it nothing is drawn, and the two bars stand side by side.
    render(std::string("\x19x\x05|\x19y\x00|", 8));
    EXPECT_EQ(row_text(1, 1, 8), "xxxxx|| ");
}

TEST_F(Renderer, AvatarRepeatSplitAcrossCalls) {
    // The command, its character and its count arrive in separate calls, so the renderer has to
    // keep a half-read command from one call to the next.
    render("\x19");
    render("*");
    render("\x03.");
    EXPECT_EQ(row_text(1, 1, 5), "***. ");
}

TEST_F(Renderer, AvatarPatternRepeat) {
    // Pattern length, pattern, then count. The literal is broken before "abc" because a, b and c
    // are hex digits and would be read as part of the \x03 escape.
    render("\x16\x19\x03"
           "abc"
           "\x02"
           ".");
    EXPECT_EQ(row_text(1, 1, 8), "abcabc. ");
    // The count after an empty pattern is still consumed: the 9 is not drawn, and the bar lands
    // directly after the full stop.
    render(std::string("\x16\x19\x00\x09|", 5)); // an empty pattern draws nothing
    EXPECT_EQ(row_text(1, 1, 8), "abcabc.|");
}

TEST_F(Renderer, AvatarClearToEndOfLine) {
    render("abcdef\x16\x08\x01\x03\x16\x07");
    EXPECT_EQ(row_text(1, 1, 6), "ab    ");
}

TEST_F(Renderer, AvatarInsertModePushesTheLineAndEndsWithTheNextCommand) {
    // X and Y go in at column 3 and push "cdef" right, which leaves the cursor on column 5. Cursor
    // right then takes it to column 6, so the Z replaces the d.
    render("abcdef\x16\x08\x01\x03\x16\x09XY");
    EXPECT_EQ(row_text(1, 1, 9), "abXYcdef ");
    render("\x16\x06Z"); // cursor right ends insert mode: Z overwrites
    EXPECT_EQ(row_text(1, 1, 9), "abXYcZef ");
}

// AVATAR/0+: insert mode stays on through the two repeat commands, whose characters are
// inserted like any others; every other command ends it.
TEST_F(Renderer, AvatarRepeatsKeepInsertModeAndInsert) {
    render("abcdef\x16\x08\x01\x03\x16\x09\x19x\x02");
    EXPECT_EQ(row_text(1, 1, 9), "abxxcdef ");
    render("\x16\x19\x02pq\x01");
    EXPECT_EQ(row_text(1, 1, 11), "abxxpqcdef ");
    render("Y");
    EXPECT_EQ(row_text(1, 1, 12), "abxxpqYcdef ");
    // The attribute set is the 0x07 already in force, so it is the command itself, not a change of
    // colour, that ends insert mode.
    render("\x16\x01\x07Z"); // the attribute command ends it: Z overwrites
    EXPECT_EQ(row_text(1, 1, 12), "abxxpqYZdef ");
}

TEST_F(Renderer, AvatarInsertModeLosesTheLastCellOfTheWindow) {
    render(std::string(80, '.'));
    render("\x16\x08\x01\x01\x16\x09<");
    EXPECT_EQ(row_text(1, 1, 3), "<..");
    // The dot from column 79 has moved here, and the one that stood here is lost.
    EXPECT_EQ(row_text(1, 80, 80), ".");
    EXPECT_EQ(row_text(2, 1, 2), "  "); // nothing pushed onto the next line
}

TEST_F(Renderer, AvatarDeleteCharacter) {
    // The b under the cursor goes, the rest of the line moves one cell left, and the cursor stays
    // on column 2.
    render("abcdef\x16\x08\x01\x02\x16\x0e");
    EXPECT_EQ(row_text(1, 1, 6), "acdef ");
    EXPECT_EQ(cursor(), std::make_pair(2, 1));
}

TEST_F(Renderer, AvatarScrollAreaUpAndDown) {
    for (int row = 1; row <= 5; ++row)
        render("\x1b[" + std::to_string(row) + ";1H" + "row" + std::to_string(row) + "xxxx");
    // A colour unlike that of the drawn rows shows that the line opened by scrolling takes the
    // current attribute.
    console_set_attribute(0x1F);
    // Scroll rows 2-4, columns 1-4, up by one line.
    render(std::string("\x16\x0a\x01\x02\x01\x04\x04", 7));
    EXPECT_EQ(row_text(1, 1, 5), "row1x");
    // Columns 1-4 come from row 3, while column 5 lies outside the area and keeps its own x.
    EXPECT_EQ(row_text(2, 1, 5), "row3x");
    EXPECT_EQ(row_text(3, 1, 5), "row4x");
    EXPECT_EQ(row_text(4, 1, 5), "    x");
    EXPECT_EQ(cell(1, 4).attribute, 0x1F);
    EXPECT_EQ(row_text(5, 1, 5), "row5x");
    // Down by two lines over rows 1-5, columns 1-3.
    render(std::string("\x16\x0b\x02\x01\x01\x05\x03", 7));
    // Only columns 1-3 move, so the digits stay where they were. Row 4 receives "row" from row 2
    // but keeps its own blank in column 4, giving "row x".
    EXPECT_EQ(row_text(1, 1, 5), "   1x");
    EXPECT_EQ(row_text(2, 1, 5), "   3x");
    EXPECT_EQ(row_text(3, 1, 5), "row4x");
    EXPECT_EQ(row_text(4, 1, 5), "row x");
    EXPECT_EQ(row_text(5, 1, 5), "row5x");
    // More lines than the area has clears it.
    render(std::string("\x16\x0a\x09\x01\x01\x02\x02", 7));
    EXPECT_EQ(row_text(1, 1, 3), "   ");
    EXPECT_EQ(row_text(2, 1, 4), "   3");
}

TEST_F(Renderer, AvatarClearAndFillAreaFromTheCursor) {
    render(std::string(3 * 80, '.'));
    // Attribute, lines, columns: two lines of three cells from column 3 of row 1.
    render("\x16\x08\x01\x03\x16\x0c\x1e\x02\x03");
    EXPECT_EQ(row_text(1, 1, 6), "..   .");
    EXPECT_EQ(row_text(2, 1, 6), "..   .");
    EXPECT_EQ(row_text(3, 1, 6), "......");
    EXPECT_EQ(cell(3, 2).attribute, 0x1E);
    render("\x16\x08\x03\x4f\x16\x0d\x4f#\x05\x09"); // clipped at the right edge
    EXPECT_EQ(row_text(3, 78, 80), ".##");
    EXPECT_EQ(cell(80, 3), (Cell{'#', 0x4F}));
    EXPECT_EQ(cursor(), std::make_pair(79, 3)); // the cursor stays
}

TEST_F(Renderer, UnknownAvatarCommandIsDropped) {
    // The lead byte and the unknown code are both swallowed, so X lands in column 1.
    render("\x16\x7fX");
    EXPECT_EQ(row_text(1, 1, 2), "X ");
}

// The same stream, whole, byte by byte and in random pieces, gives the same screen and the
// same applied colours.
TEST_F(Renderer, SplitAnywhereRendersTheSame) {
    // The stream mixes both kinds of command so that cuts fall inside their arguments. The 0x0a
    // after "\x19-" is a repeat count of ten; a renderer that lost its place at a cut would take
    // it for a line feed. The literal is broken before "avatar" and "done" because a and d are hex
    // digits.
    std::string stream = "\x1b[2J\x1b[1;33;44mTitle\x1b[0m\r\n\x1b[5;10H\x16\x01\x1e"
                         "avatar\x19-\x0a\x16\x19\x02<>\x03\x1b[s\x1b[10;1H\x16\x09ins\x16\x06"
                         "\x1b[u\x1b[K\x16\x0c\x2f\x02\x04\x1b[?9hhome\x1bx\x16\x0a\x01\x01\x01"
                         "\x05\x50\x0c"
                         "done";
    render(stream);
    // Copied, because each run below draws over the console and empties the list of attributes.
    ConsoleScreen whole = console_screen();
    std::vector<int> whole_applied = applied;

    // Takes cut positions in ascending order and renders the pieces between them, then the
    // remainder: cuts 1 and 3 give byte 0, bytes 1-2 and the rest. Console, emulation state and
    // list are reset first, so that each run starts as the whole one did.
    auto run = [&](const std::vector<size_t> &cuts) {
        console_initialise(false);
        console_emulate_reset();
        applied.clear();
        size_t at = 0;
        for (size_t cut : cuts) {
            render(stream.substr(at, cut - at));
            at = cut;
        }
        render(stream.substr(at));
        EXPECT_EQ(console_screen(), whole);
        EXPECT_EQ(applied, whole_applied);
    };
    std::vector<size_t> every;
    // Starts at 1 because a cut at 0 would only add an empty piece. Cutting at every later
    // position sends the bytes one at a time.
    for (size_t i = 1; i < stream.size(); ++i)
        every.push_back(i);
    run(every);
    // A fixed seed repeats the same cuts on each run of the test, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::vector<size_t> cuts;
        for (size_t i = 1; i < stream.size(); ++i)
            if (random() % 4 == 0) cuts.push_back(i);
        run(cuts);
    }
}

// Random bytes never leave the cursor or window outside the screen.
TEST_F(Renderer, RandomBytesKeepTheCursorOnTheScreen) {
    std::mt19937 random(11);
    // Bytes that begin, fill or end sequences. Purely random bytes would seldom form a complete
    // one, so about half are drawn from here; "sizeof - 1" leaves out the terminating NUL.
    const char interesting[] = "\x1b[;?0123456789HfABCDJKmsuhl\x16\x19\x0c\x01\x08\x0a\x0d";
    // Nothing is reset between rounds, so a sequence left open or a mode left on carries over into
    // the next 500 bytes.
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        for (int i = 0; i < 500; ++i)
            bytes += random() % 2 ? interesting[random() % (sizeof interesting - 1)]
                                  : static_cast<char>(random() % 256);
        render(bytes);
        const ConsoleScreen &screen = console_screen();
        TextInfo info = console_get_text_info();
        ASSERT_GE(screen.cursor_column, info.window_left);
        ASSERT_LE(screen.cursor_column, info.window_right);
        ASSERT_GE(screen.cursor_row, info.window_top);
        ASSERT_LE(screen.cursor_row, info.window_bottom);
        // Pins these edges to those of the full screen, so that the bounds above are not measured
        // against edges the bytes have moved.
        ASSERT_EQ(info.window_left, 1);
        ASSERT_EQ(info.window_bottom, 25);
    }
}

} // namespace
