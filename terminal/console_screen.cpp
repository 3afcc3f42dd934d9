// The value of a whole console screen: its cells, the cursor and the caret. Kept apart from the
// console model so that a program that only shows screens (the sysop monitor) links no more.
#include "terminal/console.h"

bool ConsoleScreen::operator==(const ConsoleScreen &other) const {
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int column = 0; column < SCREEN_COLUMNS; ++column)
            if (cells[row][column] != other.cells[row][column]) return false;
    return cursor_column == other.cursor_column && cursor_row == other.cursor_row &&
           caret_visible == other.caret_visible;
}
