// The local console model: console_write's control bytes, wrapping and scrolling, windows,
// clearing, blocks, frames and the message box, silent mode and flushing, checked as cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/console.h"
#include "tests/harness/session_harness.h"

namespace {

// Both ends are 1-based screen columns and both are included, whatever window is set. With `to`
// one less than `from` the result is empty, which the cursor-only write cases rely on. Nothing is
// clamped, so a row or column off the screen would index outside the cell array.
std::string row_text(int row, int from = 1, int to = SCREEN_COLUMNS) {
    std::string text;
    for (int column = from; column <= to; ++column)
        text += static_cast<char>(console_screen().cells[row - 1][column - 1].character);
    return text;
}

// Takes the column first, the reverse of the array's row-first storage. It returns a copy, so a
// cell that has been read keeps its value when the console draws again.
Cell cell(int column, int row) {
    return console_screen().cells[row - 1][column - 1];
}

// Sets the cells alone. The cursor and the other members keep their defaults, so a test comparing
// whole screens must fill in the cursor it expects.
ConsoleScreen blank_screen(uint8_t attribute = 7) {
    ConsoleScreen screen;
    for (auto &row : screen.cells)
        for (Cell &c : row)
            c = Cell{' ', attribute};
    return screen;
}

// The text must not be longer than `width`: the subtraction is unsigned, so a longer text would
// wrap to a huge count and std::string would throw. An empty text gives a fully blank row.
std::string pad(const std::string &text, size_t width = SCREEN_COLUMNS) {
    return text + std::string(width - text.size(), ' ');
}

class ConsoleModel : public ::testing::Test {
  protected:
    // The console is global state behind free functions, so each test initialises it again. The
    // tests count on starting with the full 80x25 window, attribute 7, scrolling on and the cursor
    // at 1,1. The argument is the silent flag; false lets the console use the front end.
    void SetUp() override {
        console_set_front_end(&front_end);
        console_initialise(false);
    }
    // The console was given the address of a fixture member, so it has to be detached before the
    // fixture is destroyed, or the next console call could reach a dead object.
    void TearDown() override { console_set_front_end(nullptr); }
    ScriptedConsole front_end;
};

// One run of console_write. The starting and expected cursors are relative to the window, but
// check_row is a row of the whole screen: in a window whose top is 5, relative row 2 is check_row
// 6.
struct WriteCase {
    const char *name;
    int left, top, right, bottom; // window
    int column, row;              // starting cursor, relative
    std::string bytes;
    int expect_column, expect_row;
    int check_row; // screen row whose window part is compared
    std::string expect_text;
};

// gtest uses this to print the parameter; without it a failing case would be shown as a dump of
// the struct's raw bytes.
std::ostream &operator<<(std::ostream &out, const WriteCase &c) {
    return out << c.name;
}

class ConsoleWrite : public ConsoleModel, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ConsoleWrite, MovesTheCursorAndStoresTheBytes) {
    const WriteCase &c = GetParam();
    // The window comes first because the cursor is relative to it. In wrap_in_window the cursor
    // 9,1 is screen column 29 of row 5: a and b fill columns 29 and 30, c wraps to column 21 of
    // row 6, and the cursor ends at relative 2,2.
    console_set_window(c.left, c.top, c.right, c.bottom);
    console_set_cursor(c.column, c.row);
    console_write(c.bytes.data(), c.bytes.size());
    int column = 0, row = 0;
    console_get_cursor(&column, &row);
    EXPECT_EQ(column, c.expect_column);
    EXPECT_EQ(row, c.expect_row);
    // Compares as many cells as the expected text has, starting at the window's left edge. An
    // empty text makes the range end before it starts, so such a case checks the cursor alone.
    EXPECT_EQ(row_text(c.check_row, c.left, c.left + static_cast<int>(c.expect_text.size()) - 1),
              c.expect_text);
}

// Tab stops lie at window columns 1, 9, 17 and so on. In the 20-column window 11-30, a tab from
// column 17 would need column 25, so the cursor goes to column 1 of the next row and X leaves it
// at 2. On the full width a tab from column 75 would need 81 and wraps the same way.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ConsoleWrite,
    ::testing::Values(
        WriteCase{"plain", 1, 1, 80, 25, 1, 1, "AB", 3, 1, 1, "AB "},
        WriteCase{"backspace_moves_back_without_erasing", 1, 1, 80, 25, 1, 1, "AB\b", 2, 1, 1,
                  "AB"},
        WriteCase{"backspace_then_overwrite", 1, 1, 80, 25, 1, 1, "AB\bC", 3, 1, 1, "AC"},
        WriteCase{"backspace_stops_at_left_edge", 5, 1, 80, 25, 1, 1, "\b\bX", 2, 1, 1, "X"},
        WriteCase{"tab_to_column_9", 1, 1, 80, 25, 1, 1, "A\tB", 10, 1, 1, "A       B"},
        WriteCase{"tab_from_column_9_to_17", 1, 1, 80, 25, 9, 1, "\t", 17, 1, 1, ""},
        WriteCase{"tab_counts_from_window_edge", 11, 1, 30, 25, 1, 1, "\tX", 10, 1, 1, "        X"},
        WriteCase{"tab_past_right_edge_goes_to_next_line", 11, 1, 30, 25, 17, 1, "\tX", 2, 2, 2,
                  "X"},
        WriteCase{"tab_at_column_75_wraps", 1, 1, 80, 25, 75, 3, "\t", 1, 4, 4, ""},
        WriteCase{"line_feed_keeps_column", 1, 1, 80, 25, 1, 1, "AB\nC", 4, 2, 2, "  C"},
        WriteCase{"carriage_return", 1, 1, 80, 25, 1, 1, "AB\rC", 2, 1, 1, "CB"},
        WriteCase{"bell_draws_nothing", 1, 1, 80, 25, 1, 1, "\aA", 2, 1, 1, "A "},
        WriteCase{"control_bytes_1_6_11_are_characters", 1, 1, 80, 25, 1, 1, "\x01\x06\x0b", 4, 1,
                  1, "\x01\x06\x0b"},
        WriteCase{"wrap_past_right_edge", 1, 1, 80, 25, 79, 1, "XYZ", 2, 2, 2, "Z"},
        WriteCase{"wrap_in_window", 21, 5, 30, 10, 9, 1, "abc", 2, 2, 6, "c"}));

// The scroll comes as soon as the last cell is written, without waiting for another character.
// That is why X is found on row 24 and the cursor already stands at the start of a blank row 25.
TEST_F(ConsoleModel, LastCellWithScrollingOnScrollsTheWindow) {
    console_set_cursor(1, 1);
    console_write_string("top line");
    console_set_cursor(80, 25);
    console_write_string("X");
    EXPECT_EQ(cell(80, 24).character, 'X');
    EXPECT_EQ(row_text(25), pad(""));
    EXPECT_EQ(row_text(1), pad("")); // "top line" scrolled off
    int column, row;
    console_get_cursor(&column, &row);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 25);
}

TEST_F(ConsoleModel, LastCellWithScrollingOffStaysOnTheLastRow) {
    console_set_cursor(1, 1);
    console_write_string("top line");
    // Has to come before the write into the last cell, which would otherwise scroll "top line"
    // away.
    console_set_scrolling(false);
    console_set_cursor(80, 25);
    console_write_string("X");
    EXPECT_EQ(cell(80, 25).character, 'X');
    EXPECT_EQ(row_text(1), pad("top line"));
    int column, row;
    console_get_cursor(&column, &row);
    // The column is not checked here, but Y below lands in column 1. As a line feed keeps the
    // column, the cursor must already have returned to the left edge without leaving row 25.
    EXPECT_EQ(row, 25);
    console_write_string("\nY"); // a line feed on the last row does not scroll either
    EXPECT_EQ(row_text(1), pad("top line"));
    EXPECT_EQ(cell(1, 25).character, 'Y');
}

TEST_F(ConsoleModel, ScrollingMovesOnlyTheWindowAndBlanksInTheCurrentAttribute) {
    // Row 24 is written while the window still covers it; once the window ends at row 23 the
    // cursor can no longer be placed there.
    console_set_cursor(1, 24);
    console_write_string("status row");
    console_set_window(1, 1, 80, 23);
    console_set_cursor(1, 1);
    console_write_string("first\r\n");
    console_set_cursor(1, 23);
    console_write_string("last");
    // Changed only after "last" is drawn, to tell moved cells from new ones: the text goes up to
    // row 22 still in attribute 7, while the blank row that replaces it takes 0x1E.
    console_set_attribute(0x1E);
    console_write_string("\n");
    EXPECT_EQ(row_text(22), pad("last"));
    EXPECT_EQ(row_text(23), pad(""));
    EXPECT_EQ(cell(1, 23).attribute, 0x1E);
    EXPECT_EQ(cell(1, 22).attribute, 7);
    EXPECT_EQ(row_text(24), pad("status row"));
    EXPECT_EQ(row_text(1), pad("")); // "first" scrolled out of the window
}

// A line feed on a window's last row, for windows of every shape: every cell of the window
// moves up one row, the bottom row is blank in the drawing attribute, and no cell outside the
// window changes. The expected screen is moved cell by cell.
TEST_F(ConsoleModel, ScrollingMovesEveryCellOfTheWindowAndNoOther) {
    // Screen coordinates, both ends included. The shapes cover the full screen, full width with
    // rows left below, a single row where nothing moves up and the row is just blanked, an inner
    // box, a window one column short on the right or on the left, and a single column.
    struct Window {
        int left, top, right, bottom;
    } windows[] = {{1, 1, 80, 25}, {1, 1, 80, 23}, {1, 5, 80, 5},  {11, 6, 30, 10},
                   {1, 2, 79, 25}, {2, 1, 80, 24}, {80, 1, 80, 25}};
    for (const Window &w : windows) {
        SCOPED_TRACE(testing::Message()
                     << w.left << "," << w.top << "-" << w.right << "," << w.bottom);
        // The previous round left a narrow window and another attribute behind; without a fresh
        // start the fill below could not reach the whole screen.
        console_initialise(false);
        // Every cell different from its neighbours above and below.
        ConsoleScreen before = blank_screen();
        for (int row = 1; row <= SCREEN_ROWS; ++row) {
            console_set_cursor(1, row);
            for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
                // The characters run from 'A' to 'z', so none is a control byte that would move
                // the cursor instead of being drawn. Row 1, column 1 gives 'A' + 8, an 'I', in
                // attribute 4. The cell below is 7 characters and 3 attributes further on, so a
                // row moved wrongly shows up.
                Cell c{static_cast<uint8_t>('A' + (row * 7 + column) % 58),
                       static_cast<uint8_t>((row * 3 + column) % 128)};
                console_set_attribute(c.attribute);
                // Filling the last cell with scrolling on would move the whole screen up and put
                // it out of step with `before`. Scrolling goes back on after the fill, because the
                // line feed under test needs it.
                if (row == SCREEN_ROWS && column == SCREEN_COLUMNS) console_set_scrolling(false);
                console_write(reinterpret_cast<const char *>(&c.character), 1);
                before.cells[row - 1][column - 1] = c;
            }
        }
        console_set_scrolling(true);
        console_set_window(w.left, w.top, w.right, w.bottom);
        console_set_attribute(0x4F);
        // The cursor row is relative, so the window's last row is its height: 5 for rows 6 to 10.
        console_set_cursor(1, w.bottom - w.top + 1);
        console_write("\n", 1);

        ConsoleScreen expected = before;
        // Rows are read from the untouched `before`, so the order of the loop does not matter. The
        // index `row` without the usual minus one means the row below: screen row 6 takes its
        // cells from screen row 7.
        for (int row = w.top; row <= w.bottom; ++row)
            for (int column = w.left; column <= w.right; ++column)
                expected.cells[row - 1][column - 1] =
                    row < w.bottom ? before.cells[row][column - 1] : Cell{' ', 0x4F};
        // A fatal assertion ends the test at the first wrong cell, where a shifted screen could
        // otherwise report up to 2000 of them.
        for (int row = 1; row <= SCREEN_ROWS; ++row)
            for (int column = 1; column <= SCREEN_COLUMNS; ++column)
                ASSERT_EQ(cell(column, row), expected.cells[row - 1][column - 1])
                    << "column " << column << " row " << row;
    }
}

TEST_F(ConsoleModel, WindowAndCursorAreClamped) {
    console_set_window(0, -3, 200, 99);
    TextInfo info = console_get_text_info();
    EXPECT_EQ(info.window_left, 1);
    EXPECT_EQ(info.window_top, 1);
    EXPECT_EQ(info.window_right, 80);
    EXPECT_EQ(info.window_bottom, 25);
    console_set_cursor(70, 20);
    console_set_window(11, 6, 30, 10); // 20x5: the cursor is pulled inside
    int column, row;
    console_get_cursor(&column, &row);
    EXPECT_EQ(column, 20);
    EXPECT_EQ(row, 5);
    console_set_cursor(0, 0);
    console_get_cursor(&column, &row);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);
    // The whole call is dropped; the edges are not swapped or clamped. The left edge stays at 11
    // and the cursor stays where it was.
    console_set_window(30, 5, 10, 8); // inverted: ignored
    EXPECT_EQ(console_get_text_info().window_left, 11);
    // The screen keeps its cursor in screen coordinates, unlike console_get_cursor. Relative 1,1
    // in the window that starts at 11,6 is therefore 11,6 here.
    const ConsoleScreen &screen = console_screen();
    EXPECT_EQ(screen.cursor_column, 11);
    EXPECT_EQ(screen.cursor_row, 6);
}

TEST_F(ConsoleModel, TextInfoRoundTrips) {
    console_set_window(5, 3, 60, 20);
    console_set_attribute(0x4F);
    console_set_cursor(7, 9);
    TextInfo saved = console_get_text_info();
    // Window, attribute and cursor are all changed between saving and restoring, so leftover
    // values cannot satisfy the checks. The saved cursor is relative to the window: 7,9 in a
    // window starting at 5,3.
    console_set_window(1, 1, 80, 25);
    console_set_attribute(7);
    console_set_cursor(1, 1);
    console_set_text_info(saved);
    TextInfo again = console_get_text_info();
    EXPECT_EQ(again.window_left, 5);
    EXPECT_EQ(again.window_top, 3);
    EXPECT_EQ(again.window_right, 60);
    EXPECT_EQ(again.window_bottom, 20);
    EXPECT_EQ(again.attribute, 0x4F);
    EXPECT_EQ(again.cursor_column, 7);
    EXPECT_EQ(again.cursor_row, 9);
}

TEST_F(ConsoleModel, ClearFillsOnlyTheWindowAndHomesTheCursor) {
    // Colours the whole screen first, so that a clear reaching past the window would show as 0x1F
    // where 0x70 is expected.
    console_set_attribute(0x70);
    console_clear(); // whole screen in 0x70
    console_set_window(11, 6, 20, 8);
    console_set_attribute(0x1F);
    console_set_cursor(4, 2);
    console_clear();
    ConsoleScreen expect = blank_screen(0x70);
    for (int row = 6; row <= 8; ++row)
        for (int column = 11; column <= 20; ++column)
            expect.cells[row - 1][column - 1] = Cell{' ', 0x1F};
    expect.cursor_column = 11;
    expect.cursor_row = 6;
    EXPECT_EQ(console_screen(), expect);
}

TEST_F(ConsoleModel, ClearToEndOfLineStopsAtTheWindowEdge) {
    console_write_string(std::string(80, 'x').c_str());
    console_set_window(1, 1, 40, 25);
    console_set_cursor(31, 1);
    console_set_attribute(0x20);
    console_clear_to_end_of_line();
    // The window ends at column 40, so clearing from column 31 blanks ten cells and leaves columns
    // 41 to 80 alone.
    EXPECT_EQ(row_text(1), std::string(30, 'x') + std::string(10, ' ') + std::string(40, 'x'));
    EXPECT_EQ(cell(31, 1).attribute, 0x20);
    int column;
    // A null pointer stands for a coordinate the caller does not want.
    console_get_cursor(&column, nullptr);
    EXPECT_EQ(column, 31);
}

TEST_F(ConsoleModel, BlocksCopyOutInAndAcross) {
    console_set_cursor(1, 1);
    console_write_string("abcd\r\nefgh");
    // Blocks are stored row by row with both corners included, so columns 2-3 of rows 1-2 need 2 x
    // 2 = 4 cells, in the order b, c, f, g.
    Cell block[4];
    ASSERT_TRUE(console_get_block(2, 1, 3, 2, block));
    EXPECT_EQ(block[0].character, 'b');
    EXPECT_EQ(block[1].character, 'c');
    EXPECT_EQ(block[2].character, 'f');
    EXPECT_EQ(block[3].character, 'g');
    console_put_block(10, 10, 11, 11, block);
    EXPECT_EQ(row_text(10, 10, 11), "bc");
    EXPECT_EQ(row_text(11, 10, 11), "fg");
    // Overlapping copy goes through a temporary copy.
    ASSERT_TRUE(console_copy_block(1, 1, 4, 1, 2, 1));
    // The source and destination share columns 2 to 4. Copied in place from left to right, the
    // first a would be read again at each step and the row would become "aaaaa".
    EXPECT_EQ(row_text(1, 1, 5), "aabcd");
    // A destination partly off the screen is clipped; a source off the screen is refused.
    ASSERT_TRUE(console_copy_block(1, 1, 4, 1, 78, 25));
    // Row 1 now starts with "aabc". Placed at column 78 it would reach column 81, so the last
    // character is cut.
    EXPECT_EQ(row_text(25, 78, 80), "aab");
    EXPECT_FALSE(console_copy_block(79, 1, 81, 1, 1, 1));
    EXPECT_FALSE(console_get_block(0, 1, 3, 1, block));
    EXPECT_FALSE(console_get_block(3, 1, 2, 1, block));
}

TEST_F(ConsoleModel, FrameDrawsBorderTitleAndRestoresWhatItCovered) {
    // 160 characters fill rows 8 and 9, which gives the frame text to cover and later put back.
    console_set_cursor(1, 8);
    console_write_string(std::string(160, '#').c_str());
    // This must be a copy. A reference to console_screen() would follow the frame's drawing, and
    // the final comparison would compare the screen with itself.
    ConsoleScreen before = console_screen();
    ConsoleFrame *frame = console_open_frame(10, 8, 70, 15, 0x19, "Door", 0x1E);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(cell(10, 8), (Cell{214, 0x19}));
    EXPECT_EQ(cell(70, 8), (Cell{183, 0x19}));
    EXPECT_EQ(cell(10, 15), (Cell{211, 0x19}));
    EXPECT_EQ(cell(70, 15), (Cell{189, 0x19}));
    EXPECT_EQ(cell(11, 15), (Cell{196, 0x19}));
    for (int row = 9; row <= 14; ++row) {
        EXPECT_EQ(cell(10, row), (Cell{186, 0x19}));
        EXPECT_EQ(cell(70, row), (Cell{186, 0x19}));
        EXPECT_EQ(cell(40, row), (Cell{' ', 0x19}));
    }
    // 59 cells between the corners; " Door " (6) starts 26 cells in, at column 37.
    EXPECT_EQ(cell(36, 8), (Cell{196, 0x19}));
    EXPECT_EQ(cell(37, 8), (Cell{' ', 0x1E}));
    EXPECT_EQ(row_text(8, 38, 41), "Door");
    EXPECT_EQ(cell(38, 8).attribute, 0x1E);
    EXPECT_EQ(cell(42, 8), (Cell{' ', 0x1E}));
    EXPECT_EQ(cell(43, 8), (Cell{196, 0x19}));
    EXPECT_EQ(cell(9, 8).character, '#'); // outside the frame untouched
    console_close_frame(frame);
    EXPECT_EQ(console_screen(), before);
}

TEST_F(ConsoleModel, FrameTitleTooLongIsCutInsideTheCorners) {
    ConsoleFrame *frame = console_open_frame(1, 1, 8, 3, 0x07, "ABCDEFGHIJ", 0x0F);
    ASSERT_NE(frame, nullptr);
    // Six cells lie between the corners. The blanks on both sides of the title are kept, which
    // leaves four letters. The bytes d6 and b7 are the corner characters 214 and 183.
    EXPECT_EQ(row_text(1, 1, 8), "\xd6 ABCD \xb7");
    console_close_frame(frame);
    // A frame that does not fit is refused with null, not clipped, so there is nothing to close.
    EXPECT_EQ(console_open_frame(5, 5, 5, 9, 7, nullptr, 7), nullptr); // no room for a border
    EXPECT_EQ(console_open_frame(70, 5, 81, 9, 7, nullptr, 7), nullptr);
}

struct MessageCase {
    std::string text;
    int left, right; // box columns
    int text_column;
};

class ConsoleMessage : public ConsoleModel, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(ConsoleMessage, BoxGeometryAndRestore) {
    const MessageCase &c = GetParam();
    // An attribute other than the box's 0x19 shows where the box ends and that removal restores
    // colours as well as characters.
    console_set_attribute(0x4E);
    console_clear();
    ConsoleScreen before = console_screen();
    console_message(c.text.c_str());
    size_t length = std::min<size_t>(c.text.size(), 74);
    // Checks the table's own columns against the width rule: 21 characters give columns 28 to 52,
    // which is 25.
    EXPECT_EQ(c.right - c.left + 1, static_cast<int>(length) + 4);
    EXPECT_EQ(cell(c.left, 10), (Cell{214, 0x19}));
    EXPECT_EQ(cell(c.left + 1, 10), (Cell{196, 0x19}));
    EXPECT_EQ(cell(c.right, 10), (Cell{183, 0x19}));
    EXPECT_EQ(cell(c.left, 14), (Cell{211, 0x19}));
    EXPECT_EQ(cell(c.right - 1, 14), (Cell{196, 0x19}));
    EXPECT_EQ(cell(c.right, 14), (Cell{189, 0x19}));
    for (int row = 11; row <= 13; ++row) {
        EXPECT_EQ(cell(c.left, row), (Cell{186, 0x19}));
        EXPECT_EQ(cell(c.right, row), (Cell{186, 0x19}));
    }
    EXPECT_EQ(cell(c.left + 1, 12), (Cell{' ', 0x19}));
    EXPECT_EQ(row_text(12, c.text_column, c.text_column + static_cast<int>(length) - 1),
              c.text.substr(0, length));
    EXPECT_EQ(cell(c.text_column, 12).attribute, 0x19);
    EXPECT_EQ(cell(c.left + 1, 11), (Cell{' ', 0x19}));
    // The widest boxes start at column 1, where there is no cell to the left to look at.
    if (c.left > 1) {
        EXPECT_EQ(cell(c.left - 1, 12), (Cell{' ', 0x4E}));
    }
    if (c.right < 80) {
        EXPECT_EQ(cell(c.right + 1, 12), (Cell{' ', 0x4E}));
    }
    EXPECT_EQ(cell(c.left, 9), (Cell{' ', 0x4E}));
    EXPECT_EQ(cell(c.left, 15), (Cell{' ', 0x4E}));
    EXPECT_FALSE(console_screen().caret_visible);
    console_remove_message();
    EXPECT_EQ(console_screen(), before);
    EXPECT_TRUE(console_screen().caret_visible);
}

// The halves are whole-number divisions: width 25 gives 12, so the box starts at 28 and its text
// at 30. The 90-character text is cut before the width is worked out, so it has the same box as
// the one of 74.
INSTANTIATE_TEST_SUITE_P(Texts, ConsoleMessage,
                         ::testing::Values(
                             // width = length + 4, left = 40 - width / 2, text at 42 - width / 2
                             MessageCase{"Program is exiting...", 28, 52, 30}, // 21: width 25
                             MessageCase{"Ending call...", 31, 48, 33},        // 14: width 18
                             MessageCase{"", 38, 41, 40},
                             MessageCase{std::string(74, 'M'), 1, 78, 3},
                             MessageCase{std::string(90, 'L'), 1, 78, 3})); // cut to 74

TEST_F(ConsoleModel, MessageTitleSitsInTheTopEdge) {
    // The title leaves 17 of the 23 edge cells. They split into 8 before and 9 after, the odd one
    // going to the right.
    console_message("Program is exiting...", "Door", 0x1F); // box columns 28-52
    // 23 cells between the corners; " Door " (6) starts 8 cells in, at column 37.
    EXPECT_EQ(cell(36, 10), (Cell{196, 0x19}));
    EXPECT_EQ(cell(37, 10), (Cell{' ', 0x1F}));
    EXPECT_EQ(row_text(10, 38, 41), "Door");
    EXPECT_EQ(cell(41, 10).attribute, 0x1F);
    EXPECT_EQ(cell(42, 10), (Cell{' ', 0x1F}));
    EXPECT_EQ(cell(43, 10), (Cell{196, 0x19}));
    EXPECT_EQ(row_text(12, 30, 50), "Program is exiting...");
}

TEST_F(ConsoleModel, SecondMessageReplacesTheFirstAndRemovalRestoresTheOriginal) {
    console_write_string("under");
    ConsoleScreen before = console_screen();
    console_message("A much longer first message");
    console_message("Short");
    // The first message has 27 characters, so its box covered columns 25 to 55 and had a letter at
    // column 30. The second box covers just columns 36 to 44. Had it saved the screen with the
    // first box still up, the removal below would bring that box back.
    EXPECT_EQ(cell(30, 12).character, ' '); // the first box is gone
    console_remove_message();
    EXPECT_EQ(console_screen(), before);
    console_remove_message(); // no message: nothing happens
    EXPECT_EQ(console_screen(), before);
}

TEST_F(ConsoleModel, SilentModeShowsNothingReadsNoKeysAndDrawsNoMessage) {
    console_initialise(true);
    // A key is waiting in the front end, so the -1 below shows that silent mode does not ask for
    // it, not that there was none.
    front_end.keys.push_back('a');
    console_write_string("drawn\a");
    EXPECT_EQ(row_text(1, 1, 5), "drawn"); // the invisible buffer still holds the text
    ConsoleScreen before = console_screen();
    console_message("Program is exiting...");
    EXPECT_EQ(console_screen(), before);
    console_flush();
    EXPECT_EQ(front_end.shows, 0);
    EXPECT_EQ(front_end.beeps, 0);
    EXPECT_FALSE(console_key_pending());
    EXPECT_EQ(console_read_key(), -1);
    EXPECT_EQ(console_key_fd(), -1);
    EXPECT_TRUE(console_is_silent());
}

TEST_F(ConsoleModel, BellBeepsThroughTheFrontEnd) {
    console_write_string("\a\a");
    EXPECT_EQ(front_end.beeps, 2);
}

TEST_F(ConsoleModel, FlushShowsOnlyWhenTheScreenChanged) {
    // The count goes to 1 here, so initialising had shown nothing by itself. After that, new text,
    // a moved cursor and a hidden caret each count as a change.
    console_flush();
    EXPECT_EQ(front_end.shows, 1);
    console_flush();
    EXPECT_EQ(front_end.shows, 1);
    console_write_string("x");
    console_flush();
    EXPECT_EQ(front_end.shows, 2);
    console_set_cursor(10, 10); // the caret moved: shown again
    console_flush();
    EXPECT_EQ(front_end.shows, 3);
    console_show_caret(false);
    console_flush();
    EXPECT_EQ(front_end.shows, 4);
}

TEST_F(ConsoleModel, KeysComeFromTheFrontEnd) {
    // Codes above 255 come through whole, in the order queued; -1 means that no key is waiting.
    front_end.keys = {0x2E00, 'x'};
    EXPECT_TRUE(console_key_pending());
    EXPECT_EQ(console_read_key(), 0x2E00);
    EXPECT_EQ(console_read_key(), 'x');
    EXPECT_FALSE(console_key_pending());
    EXPECT_EQ(console_read_key(), -1);
}

TEST_F(ConsoleModel, HeadlessConsoleWorksOnItsBuffer) {
    // Detached before initialising, so that the bell, the flush and the key calls all run with no
    // front end at all.
    console_set_front_end(nullptr);
    console_initialise(false);
    console_write_string("\aheadless");
    console_flush();
    EXPECT_EQ(row_text(1, 1, 8), "headless");
    EXPECT_FALSE(console_key_pending());
    EXPECT_EQ(console_key_fd(), -1);
}

TEST_F(ConsoleModel, PutTextAndFillAreClippedToTheScreen) {
    console_put_text(78, 1, "abcdef", 6, 0x1F);
    EXPECT_EQ(row_text(1, 77, 80), " abc");
    EXPECT_EQ(cell(78, 1).attribute, 0x1F);
    EXPECT_EQ(row_text(2, 1, 3), "   "); // nothing wrapped
    // x and y fall on columns -1 and 0 and are dropped, leaving z at column 1. The text is cut on
    // the left, not moved to the edge.
    console_put_text(-1, 3, "xyz", 3, 7);
    EXPECT_EQ(row_text(3, 1, 2), "z ");
    console_put_text(1, 26, "no", 2, 7); // off the screen: nothing
    console_fill(79, 24, 90, 30, Cell{'#', 0x20});
    EXPECT_EQ(row_text(25, 78, 80), " ##");
    EXPECT_EQ(row_text(24, 78, 80), " ##");
}

TEST_F(ConsoleModel, WriteFormattedDrawsPrintfText) {
    console_write_formatted("%d mins", 42);
    // The eighth cell is compared too, to show that nothing is drawn after the seven formatted
    // characters.
    EXPECT_EQ(row_text(1, 1, 8), "42 mins ");
}

} // namespace
